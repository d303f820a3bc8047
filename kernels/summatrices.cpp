#include "kernels/summatrices.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "kernels/gatherrows.h"

// A row scale as the merge reads it. all: every row takes part, by x[r]
// where x is given (a full scale none of whose elements compares equal to
// zero) and by factor elsewhere (1 for no scale, which leaves every bit as
// it is; a scale of one element that takes part). Else row r takes part
// where mask[r] is set, or, without a mask, where x[r] compares unequal to
// zero, by x[r], or unchanged without x; a sparse vector too long to spread
// for the entries it meets (mappays says so) is searched instead, v its
// stored rows and values. None of them: no row takes part (a scale of one
// element that does not).
struct RowScale {
    bool all;
    double factor;
    const double *x;
    const unsigned char *mask;
    const ConstVector *v;
};

// The position of row r among the stored rows of v, or v's count where it
// stores none.
static inline Index storedat(const ConstVector &v, Index r)
{
    const Index *at = std::lower_bound(v.ir, v.ir + v.jc[1], r);
    return at != v.ir + v.jc[1] && *at == r ? static_cast<Index>(at - v.ir) : v.jc[1];
}

static inline double factorat(const ConstVector &v, Index k)
{
    if (v.logical) return static_cast<const unsigned char *>(v.x)[k] != 0 ? 1.0 : 0.0;
    return static_cast<const double *>(v.x)[k];
}

static inline bool takespart(const RowScale &s, Index r)
{
    if (s.all) return true;
    if (s.v) return storedat(*s.v, r) < s.v->jc[1];
    return s.mask ? s.mask[r] != 0 : s.x && s.x[r] != 0.0;
}

static inline double scaled(const RowScale &s, Index r, double v)
{
    if (s.all) return (s.x ? s.x[r] : s.factor) * v;
    if (s.v) return factorat(*s.v, storedat(*s.v, r)) * v;
    return s.x ? s.x[r] * v : v;
}

// The factors of a scale that takes every row, as the union's loops read
// them: one for every row, or each row's own. Each loop is made for the two
// kinds of its two scales, so that it holds no test of which it has.
struct OneFactor {
    double factor;
    explicit OneFactor(const RowScale &s) : factor(s.factor) {}
    double of(Index) const { return factor; }
};
struct RowFactors {
    const double *x;
    explicit RowFactors(const RowScale &s) : x(s.x) {}
    double of(Index r) const { return x[r]; }
};

// One column's entries: len rows and their values.
struct Column {
    const Index *ir;
    const double *pr;
    Index len;
};

// Merges a column of A and one of B by row, calling place(row, value) for
// each output entry in ascending rows; false where either column's rows do
// not ascend strictly below m. Each row is checked as it is taken.
template <class Place>
static inline bool mergecolumn(const RowScale &sa, const RowScale &sb, Column a, Column b, Index m, Place &&place)
{
    Index p = 0, q = 0, nextp = 0, nextq = 0;
    while (p < a.len && q < b.len) {
        Index r = a.ir[p], u = b.ir[q];
        if (r <= u) {
            if (!fits(r, nextp, m)) return false;
            nextp = r + 1;
        }
        if (u <= r) {
            if (!fits(u, nextq, m)) return false;
            nextq = u + 1;
        }
        bool ta = r <= u && takespart(sa, r), tb = u <= r && takespart(sb, u);
        if (ta && tb) place(r, scaled(sa, r, a.pr[p]) + scaled(sb, u, b.pr[q]));
        else if (ta) place(r, scaled(sa, r, a.pr[p]));
        else if (tb) place(u, scaled(sb, u, b.pr[q]));
        if (r <= u) p++;
        if (u <= r) q++;
    }
    for (; p < a.len; p++) {
        Index r = a.ir[p];
        if (!fits(r, nextp, m)) return false;
        nextp = r + 1;
        if (takespart(sa, r)) place(r, scaled(sa, r, a.pr[p]));
    }
    for (; q < b.len; q++) {
        Index u = b.ir[q];
        if (!fits(u, nextq, m)) return false;
        nextq = u + 1;
        if (takespart(sb, u)) place(u, scaled(sb, u, b.pr[q]));
    }
    return true;
}

// The first entry from p on of a column of len rows ir that a gather takes
// (at maps a row to its gathered row plus 1, 0 for a row it does not take),
// every entry where at is NULL.
static inline Index nexttaken(const Index *at, const Index *ir, Index p, Index len)
{
    if (at)
        while (p < len && !at[ir[p]]) p++;
    return p;
}

// Merges the gathered column of A and that of B by gathered row, as
// mergecolumn merges two columns, each row of A or B read through its map
// (ata, atb; NULL for every row as it stands). Where p's taken rows ascend
// strictly the gathered rows come out in J's order: no sort, no check, the
// columns' own rows checked by the caller.
template <class Place>
static inline void mergegathered(const RowScale &sa, const RowScale &sb, const Index *ata, const Index *atb, Column a,
                                 Column b, Place &&place)
{
    const Index past = ~Index(0);  // past every row: the column it stands for is done
    Index p = nexttaken(ata, a.ir, 0, a.len), q = nexttaken(atb, b.ir, 0, b.len);
    while (p < a.len || q < b.len) {
        Index r = p < a.len ? (ata ? ata[a.ir[p]] - 1 : a.ir[p]) : past;
        Index u = q < b.len ? (atb ? atb[b.ir[q]] - 1 : b.ir[q]) : past;
        bool ia = r <= u, ib = u <= r;
        bool ta = ia && takespart(sa, r), tb = ib && takespart(sb, u);
        if (ta && tb) place(r, scaled(sa, r, a.pr[p]) + scaled(sb, u, b.pr[q]));
        else if (ta) place(r, scaled(sa, r, a.pr[p]));
        else if (tb) place(u, scaled(sb, u, b.pr[q]));
        if (ia) p = nexttaken(ata, a.ir, p + 1, a.len);
        if (ib) q = nexttaken(atb, b.ir, q + 1, b.len);
    }
}

// A gathered column of up to shortgathered entries, where every row of both
// matrices takes part (or every row of A and none of B), is laid down on the
// stack with its gathered rows and summed by the union's loops, with no
// branch on which rows a gather takes; a longer one is merged row by row.
const Index shortgathered = 64;

// The len entries of a column, rows ir and values pr (NULL: rows alone), as
// a sum reads them: as they stand where at is NULL, else those at takes laid
// down in rows and values with their gathered rows, a step an entry.
static inline Column laidcolumn(const Index *at, const Index *ir, const double *pr, Index len, Index *rows,
                                double *values)
{
    if (!at) return Column{ir, pr, len};
    Index t = 0;
    for (Index j = 0; j < len; j++) {
        Index q = at[ir[j]];
        rows[t] = q - 1;
        if (pr) values[t] = pr[j];
        t += q != 0;
    }
    return Column{rows, values, t};
}

// The gathered row plus 1 of a column of no more than one entry (len 0 or
// 1, rows ir), read through at where it is not NULL: 0 for no entry or a
// row the gather does not take. A derivative matrix picked from one of an
// independent value holds one entry a column: these columns take no loop.
static inline Index singlerow(const Index *at, const Index *ir, Index len)
{
    if (len == 0) return 0;
    return at ? at[ir[0]] : ir[0] + 1;
}

// The count of the union of two columns whose rows ascend strictly, neither
// empty: one entry a step, no branch but the loop's, since the rows of a sum
// come in no order a predictor could learn.
static inline Index unioncount(const Index *ar, Index la, const Index *br, Index lb)
{
    Index p = 0, q = 0, common = 0;
    do {
        Index r = ar[p], u = br[q];
        common += r == u;
        p += r <= u;
        q += u <= r;
    } while (p < la && q < lb);
    return la + lb - common;
}

// One matrix's entries p to pend - 1 (at least one) times their rows'
// factors into the output from entry t on, the first outside the loop: most
// columns hold one or two, and a loop entered for one costs more than the
// entry. Gives the output's entry past them.
template <class F>
static inline Index scaledcopy(F f, const Index *rows, const double *values, Index p, Index pend, Index *ir, double *pr,
                               Index t)
{
    ir[t] = rows[p];
    pr[t++] = f.of(rows[p]) * values[p];
    for (p++; p < pend; p++, t++) {
        ir[t] = rows[p];
        pr[t] = f.of(rows[p]) * values[p];
    }
    return t;
}

// The union of a column of A, entries p to pend - 1 of its rows and values
// (len unread), and one of B, q to qend - 1, filled from entry t on, every
// row taking part, each entry times its row's factor: a row taken from one
// column alone gets the other's term -0.0, which adds to any value (-0.0 and NaN included) without changing its
// bits, as a factor of 1 does not. Gives the output's entry past them.
template <class FA, class FB>
static inline Index unionfill(FA fa, FB fb, Column A, Index p, Index pend, Column B, Index q, Index qend, Index *ir,
                              double *pr, Index t)
{
    const Index *air = A.ir, *bir = B.ir;
    const double *apr = A.pr, *bpr = B.pr;
    if (p == pend) return q == qend ? t : scaledcopy(fb, bir, bpr, q, qend, ir, pr, t);
    if (q == qend) return scaledcopy(fa, air, apr, p, pend, ir, pr, t);
    do {
        Index r = air[p], u = bir[q];
        bool ta = r <= u, tb = u <= r;
        double x = fa.of(r) * apr[p], y = fb.of(u) * bpr[q];
        ir[t] = ta ? r : u;
        pr[t++] = (ta ? x : -0.0) + (tb ? y : -0.0);
        p += ta;
        q += tb;
    } while (p < pend && q < qend);
    if (p < pend) t = scaledcopy(fa, air, apr, p, pend, ir, pr, t);
    if (q < qend) t = scaledcopy(fb, bir, bpr, q, qend, ir, pr, t);
    return t;
}

// True when columns from to to of A and B have the same starts and rows, as
// in most sums of the value type: a comparison of whole blocks, after which
// B's rows need no check of their own. Starts that leave the count compare
// false, for the column by column path to refuse.
static bool samerows(const CscMatrix &A, const CscMatrix &B, Index from, Index to)
{
    const Index *jc = A.jc;
    if (jc[from] > jc[to] || jc[to] > jc[A.n]) return false;
    if (A.jc != B.jc && memcmp(jc + from, B.jc + from, (to - from + 1) * sizeof(Index)) != 0) return false;
    return A.ir == B.ir || memcmp(A.ir + jc[from], B.ir + jc[from], (jc[to] - jc[from]) * sizeof(Index)) == 0;
}

// The ways a range of columns is summed: every row of both matrices taking
// part, the two of one pattern or not; every row of A and none of B (a
// scale of one element that does not take part: c * A as jac_sum(A, A, c,
// 0) forms it); or some rows taking no part, merged row by row through
// their scales; or either matrix read through a gather's map of its rows.
enum Way { samepattern, everyrow, alone, byscale, gathered };

// A scale under which no row takes part.
static inline bool takesnone(const RowScale &s) { return !s.all && !s.x && !s.mask && !s.v; }

struct SumCall {
    const CscMatrix *A, *B;
    RowScale a, b;
    const Index *ata, *atb;  // the maps of A's rows and B's to the gathered rows, or NULL
    CscMatrix *C;
    const Index *start;  // the first column of each range, and A.n
    Index *entries;      // each range's entries, from the count; then where the range starts in C
    Way *way;            // how each range is summed
    bool *wellformed;    // each range's columns, as the count finds them
};

// Range r of a call as its loops read it: copies, so that no store into the
// output makes the compiler read them again.
struct Range {
    CscMatrix A, B;
    RowScale a, b;
    const Index *ata, *atb;
    Index from, to;
};

static Range rangeof(const SumCall &s, Index r)
{
    return Range{*s.A, *s.B, s.a, s.b, s.ata, s.atb, s.start[r], s.start[r + 1]};
}

// Each way's count of a range's entries, with the check of its columns: each
// one's starts within the count, its rows ascending strictly below A.m in A
// and in B (each below its own rows where read through a gather). A column
// that starts no later than the count ends between its start and the count:
// one comparison, unsigned. False at the first column that breaks them.
template <Way way>
static bool countcolumns(const Range &g, Index &total)
{
    const Index m = g.A.m, *ajc = g.A.jc, *bjc = g.B.jc, *air = g.A.ir, *bir = g.B.ir;
    const Index aend = ajc[g.A.n], bend = bjc[g.B.n], to = g.to, bm = g.B.m, *ata = g.ata, *atb = g.atb;
    const bool bnone = takesnone(g.b), every = g.a.all && (g.b.all || bnone);  // for a gather
    Index p = ajc[g.from], q = bjc[g.from], count = 0;
    if (p > aend || q > bend) return false;
    for (Index i = g.from; i < to; i++) {
        Index pend = ajc[i + 1], qend = bjc[i + 1], la = pend - p, lb = qend - q;
        if (la > aend - p || lb > bend - q) return false;
        const Index *ar = air + p, *br = bir + q;
        bool fine;
        if (way == samepattern) {
            fine = ascendsbelow(ar, la, m);  // B's rows are A's
            count += la;
        } else if (way == alone) {  // B's rows checked, unless they are A's own
            fine = ascendsbelow(ar, la, m) && (br == ar || ascendsbelow(br, lb, m));
            count += la;
        } else if (way == everyrow) {
            fine = ascendsbelow(ar, la, m) && ascendsbelow(br, lb, m);
            count += la && lb ? unioncount(ar, la, br, lb) : la + lb;
        } else if (way == gathered) {  // B's rows checked, unless B takes no part and they are A's own
            fine = ascendsbelow(ar, la, m) && ((bnone && br == ar) || ascendsbelow(br, lb, bm));
            if (bnone) lb = 0;
            if (fine && every && la <= 1 && lb <= 1) {
                Index x = singlerow(ata, ar, la), y = singlerow(atb, br, lb);
                count += (x != 0) + (y != 0) - (x != 0 && x == y);
            } else if (fine && every && la <= shortgathered && lb <= shortgathered) {
                Index ra[shortgathered], rb[shortgathered];
                Column x = laidcolumn(ata, ar, nullptr, la, ra, nullptr);
                Column y = laidcolumn(atb, br, nullptr, lb, rb, nullptr);
                count += x.len && y.len ? unioncount(x.ir, x.len, y.ir, y.len) : x.len + y.len;
            } else if (fine) {
                mergegathered(g.a, g.b, ata, atb, Column{ar, g.A.pr + p, la}, Column{br, g.B.pr + q, lb},
                              [&](Index, double) { count++; });
            }
        } else {
            fine = mergecolumn(g.a, g.b, Column{ar, g.A.pr + p, la}, Column{br, g.B.pr + q, lb}, m,
                               [&](Index, double) { count++; });
        }
        if (!fine) return false;
        p = pend;
        q = qend;
    }
    total = count;
    return true;
}

static void countrange(void *context, Index r, unsigned)
{
    const SumCall &s = *static_cast<const SumCall *>(context);
    Range g = rangeof(s, r);
    Way way = g.ata || g.atb                             ? gathered
              : g.a.all && takesnone(g.b)                ? alone
              : !(g.a.all && g.b.all)                    ? byscale
              : samerows(g.A, g.B, g.from, g.to)         ? samepattern
                                                         : everyrow;
    static bool (*const count[])(const Range &, Index &) = {countcolumns<samepattern>, countcolumns<everyrow>,
                                                             countcolumns<alone>, countcolumns<byscale>,
                                                             countcolumns<gathered>};
    s.way[r] = way;
    s.wellformed[r] = count[way](g, s.entries[r]);
}

// Each way's fill of a range's columns into C from entry t on, each column's
// end written to C.jc as it is filled; the count checked the columns.
// One pattern: A's rows, and each value A's term plus B's at the same place.
template <class FA, class FB>
static void fillsame(const Range &g, Index t, CscMatrix &C)
{
    const FA fa(g.a);
    const FB fb(g.b);
    const Index *ajc = g.A.jc, base = ajc[g.from], count = ajc[g.to] - base, *rows = g.A.ir + base, to = g.to;
    const double *x = g.A.pr + base, *y = g.B.pr + base;
    Index *jc = C.jc;
    double *pr = C.pr + t;
    memcpy(C.ir + t, rows, count * sizeof(Index));
    for (Index k = 0; k < count; k++) pr[k] = fa.of(rows[k]) * x[k] + fb.of(rows[k]) * y[k];
    for (Index i = g.from; i < to; i++) jc[i + 1] = ajc[i + 1] - base + t;
}

// A alone: its rows, and each value A's term.
template <class FA>
static void fillalone(const Range &g, Index t, CscMatrix &C)
{
    const FA fa(g.a);
    const Index *ajc = g.A.jc, base = ajc[g.from], count = ajc[g.to] - base, *rows = g.A.ir + base, to = g.to;
    const double *x = g.A.pr + base;
    Index *jc = C.jc;
    double *pr = C.pr + t;
    memcpy(C.ir + t, rows, count * sizeof(Index));
    for (Index k = 0; k < count; k++) pr[k] = fa.of(rows[k]) * x[k];
    for (Index i = g.from; i < to; i++) jc[i + 1] = ajc[i + 1] - base + t;
}

template <class FA, class FB>
static void fillunion(const Range &g, Index t, CscMatrix &C)
{
    const FA fa(g.a);
    const FB fb(g.b);
    const CscMatrix A = g.A, B = g.B;
    const Index *ajc = A.jc, *bjc = B.jc, to = g.to;
    Index *jc = C.jc, *ir = C.ir, p = ajc[g.from], q = bjc[g.from];
    double *pr = C.pr;
    for (Index i = g.from; i < to; i++) {
        Index pend = ajc[i + 1], qend = bjc[i + 1];
        jc[i + 1] = t = unionfill(fa, fb, Column{A.ir, A.pr, 0}, p, pend, Column{B.ir, B.pr, 0}, q, qend, ir, pr, t);
        p = pend;
        q = qend;
    }
}

static void fillmerged(const Range &g, Index t, CscMatrix &C)
{
    const Index *ajc = g.A.jc, *bjc = g.B.jc, to = g.to;
    Index *jc = C.jc, *ir = C.ir, p = ajc[g.from], q = bjc[g.from];
    double *pr = C.pr;
    for (Index i = g.from; i < to; i++) {
        Index pend = ajc[i + 1], qend = bjc[i + 1];
        mergecolumn(g.a, g.b, Column{g.A.ir + p, g.A.pr + p, pend - p}, Column{g.B.ir + q, g.B.pr + q, qend - q},
                    g.A.m, [&](Index row, double v) {
                        ir[t] = row;
                        pr[t++] = v;
                    });
        jc[i + 1] = t;
        p = pend;
        q = qend;
    }
}

static void fillgathered(const Range &g, Index t, CscMatrix &C)
{
    const Index *ajc = g.A.jc, *bjc = g.B.jc, to = g.to;
    Index *jc = C.jc, *ir = C.ir, p = ajc[g.from], q = bjc[g.from];
    double *pr = C.pr;
    bool bnone = takesnone(g.b);
    for (Index i = g.from; i < to; i++) {
        Index pend = ajc[i + 1], qend = bjc[i + 1];
        mergegathered(g.a, g.b, g.ata, g.atb, Column{g.A.ir + p, g.A.pr + p, pend - p},
                      Column{g.B.ir + q, g.B.pr + q, bnone ? 0 : qend - q}, [&](Index row, double v) {
                          ir[t] = row;
                          pr[t++] = v;
                      });
        jc[i + 1] = t;
        p = pend;
        q = qend;
    }
}

// Every row of A and of B taking part (every row of A and none of B where FB
// is void): each short column laid down and filled by the union's loops.
template <class FA, class FB>
static void fillgatheredunion(const Range &g, Index t, CscMatrix &C)
{
    const FA fa(g.a);
    const FB fb(g.b);
    const bool bnone = takesnone(g.b);
    const Index *ajc = g.A.jc, *bjc = g.B.jc, to = g.to, *ata = g.ata, *atb = g.atb, *air = g.A.ir, *bir = g.B.ir;
    const double *apr = g.A.pr, *bpr = g.B.pr;
    Index *jc = C.jc, *ir = C.ir, p = ajc[g.from], q = bjc[g.from];
    double *pr = C.pr;
    Index ra[shortgathered], rb[shortgathered];
    double va[shortgathered], vb[shortgathered];
    for (Index i = g.from; i < to; i++) {
        Index pend = ajc[i + 1], qend = bjc[i + 1], la = pend - p, lb = bnone ? 0 : qend - q;
        if (la <= 1 && lb <= 1) {  // in row order, a row of both A's term plus B's, as the union's loops
            Index x = singlerow(ata, air + p, la), y = singlerow(atb, bir + q, lb);
            if (x && x == y) {
                ir[t] = x - 1;
                pr[t++] = fa.of(x - 1) * apr[p] + fb.of(y - 1) * bpr[q];
            } else {
                if (x && (!y || x < y)) {
                    ir[t] = x - 1;
                    pr[t++] = fa.of(x - 1) * apr[p];
                }
                if (y) {
                    ir[t] = y - 1;
                    pr[t++] = fb.of(y - 1) * bpr[q];
                }
                if (x && y && x > y) {
                    ir[t] = x - 1;
                    pr[t++] = fa.of(x - 1) * apr[p];
                }
            }
        } else if (la <= shortgathered && lb <= shortgathered) {
            Column x = laidcolumn(ata, air + p, apr + p, la, ra, va);
            Column y = laidcolumn(atb, bir + q, bpr + q, lb, rb, vb);
            t = unionfill(fa, fb, x, 0, x.len, y, 0, y.len, ir, pr, t);
        } else {
            mergegathered(g.a, g.b, ata, atb, Column{air + p, apr + p, la}, Column{bir + q, bpr + q, lb},
                          [&](Index row, double v) {
                              ir[t] = row;
                              pr[t++] = v;
                          });
        }
        jc[i + 1] = t;
        p = pend;
        q = qend;
    }
}

typedef void (*Fill)(const Range &, Index, CscMatrix &);

static void fillrange(void *context, Index r, unsigned)
{
    const SumCall &s = *static_cast<const SumCall *>(context);
    // The fill of each way, for each kind of A's factors and of B's.
    static const Fill same[2][2] = {{fillsame<OneFactor, OneFactor>, fillsame<OneFactor, RowFactors>},
                                    {fillsame<RowFactors, OneFactor>, fillsame<RowFactors, RowFactors>}};
    static const Fill merge[2][2] = {{fillunion<OneFactor, OneFactor>, fillunion<OneFactor, RowFactors>},
                                     {fillunion<RowFactors, OneFactor>, fillunion<RowFactors, RowFactors>}};
    static const Fill one[2] = {fillalone<OneFactor>, fillalone<RowFactors>};
    static const Fill gatheredunion[2][2] = {
        {fillgatheredunion<OneFactor, OneFactor>, fillgatheredunion<OneFactor, RowFactors>},
        {fillgatheredunion<RowFactors, OneFactor>, fillgatheredunion<RowFactors, RowFactors>}};
    Range g = rangeof(s, r);
    bool rowsa = g.a.x != nullptr, rowsb = g.b.x != nullptr;
    Way way = s.way[r];
    Fill fill = way == samepattern ? same[rowsa][rowsb]
                : way == everyrow  ? merge[rowsa][rowsb]
                : way == alone     ? one[rowsa]
                : way == gathered  ? (!g.a.all                  ? fillgathered
                                      : g.b.all                  ? gatheredunion[rowsa][rowsb]
                                      : takesnone(g.b)           ? gatheredunion[rowsa][0]
                                                                 : fillgathered)
                                   : fillmerged;
    CscMatrix C = *s.C;
    fill(g, s.entries[r], C);
}

// v as a RowScale over m rows: of one element, every row or none; a dense one
// read in place, a sparse one spread into block (m doubles, then m bytes),
// or searched where block is NULL. False where a sparse v's rows do not
// ascend strictly below its rows.
static bool rowscaleof(const ConstVector &v, Index m, void *block, RowScale &s)
{
    s = RowScale{false, 1.0, nullptr, nullptr, nullptr};
    if (v.m == 1) {
        if (v.sparse && (v.jc[1] > 1 || (v.jc[1] == 1 && v.ir[0] != 0))) return false;
        if (v.sparse) s.all = v.jc[1] == 1;  // a stored element takes part, whatever its value
        else s.all = v.logical ? *static_cast<const unsigned char *>(v.x) != 0 : *static_cast<const double *>(v.x) != 0.0;
        if (s.all) s.factor = v.sparse ? factorat(v, 0) : v.logical ? 1.0 : *static_cast<const double *>(v.x);
        return true;
    }
    if (!v.sparse) {
        s.x = v.logical ? nullptr : static_cast<const double *>(v.x);
        s.mask = v.logical ? static_cast<const unsigned char *>(v.x) : nullptr;
        return true;
    }
    double *x = static_cast<double *>(block);
    unsigned char *mask = block ? reinterpret_cast<unsigned char *>(x + m) : nullptr;
    if (block) memset(mask, 0, m);
    for (Index k = 0, next = 0; k < v.jc[1]; next = v.ir[k++] + 1) {
        Index r = v.ir[k];
        if (!fits(r, next, m)) return false;
        if (!block) continue;
        mask[r] = 1;  // every stored element takes part, whatever its value
        x[r] = factorat(v, k);
    }
    if (block) {
        s.x = x;
        s.mask = mask;
    } else {
        s.v = &v;
    }
    return true;
}

// The sum of A and B of m rows each as the sum reads them: A's and B's own,
// or through ata and atb (where not NULL) to the gathered rows.
static bool sumof(const CscMatrix &A, const CscMatrix &B, const Index *ata, const Index *atb, Index m,
                  const ConstVector *a, const ConstVector *b, CscMatrix &C, const Memory &memory,
                  const Parallel &parallel)
{
    const ConstVector *scale[2] = {a, b};
    void *block[2] = {nullptr, nullptr};
    RowScale rows[2] = {{true, 1.0, nullptr, nullptr, nullptr}, {true, 1.0, nullptr, nullptr, nullptr}};
    bool wellformed = true;
    Index n = A.n, ranges = rangecount(n), start[mostranges + 1], entries[mostranges], work = A.jc[n] + B.jc[n];
    Way way[mostranges];
    bool fine[mostranges];
    for (int k = 0; k < 2 && wellformed; k++) {
        if (!scale[k]) continue;
        const ConstVector &v = *scale[k];
        size_t bytes;
        if (v.sparse && v.m > 1 && mappays(m, work) && arraybytes(m, sizeof(double) + 1, bytes))
            block[k] = memory.take(memory.context, bytes);
        wellformed = rowscaleof(v, m, block[k], rows[k]);
        // A full scale with no element equal to zero takes every row: the
        // sum is then the union of the rows, with no test an entry. Looked
        // for where its rows are no more than the entries that meet them.
        if (!v.sparse && !v.logical && v.m > 1 && v.m <= work && presentcount(v) == v.m) rows[k].all = true;
    }
    // Where A's rows take no part and B's all, the sum is B's term alone:
    // the same matrices and scales, A and B swapped.
    const CscMatrix *first = &A, *second = &B;
    const Index *at[2] = {ata, atb};
    if (wellformed && takesnone(rows[0]) && rows[1].all) {
        std::swap(first, second);
        std::swap(rows[0], rows[1]);
        std::swap(at[0], at[1]);
    }
    // One matrix scaled alone whose other is the same arrays reads its
    // entries once: that is its work (the flux model's 0.5 * J of 1.8e5
    // entries took 0.72 ms on one thread, 0.82 to 0.93 on the two or three
    // both counts gave it).
    if (rows[0].all && takesnone(rows[1]) && A.jc == B.jc && A.ir == B.ir) work = A.jc[n];
    if (wellformed) {
        // The ranges are cut by the entries of A and B together; a malformed
        // start cuts badly and is refused by the count.
        cutranges(A.jc, B.jc, n, ranges, start);
        unsigned threads = threadsfor(parallel, columnwork(work, n), ranges);
        SumCall s = {first, second, rows[0], rows[1], at[0], at[1], &C, start, entries, way, fine};
        wellformed = runranges(threads, ranges, countrange, &s, parallel.interrupted) &&
                     std::all_of(fine, fine + ranges, [](bool f) { return f; });
        if (wellformed) {
            Index count = 0;  // at most nnz(A) + nnz(B): no wrap
            for (Index r = 0; r < ranges; r++) {
                Index e = entries[r];
                entries[r] = count;
                count += e;
            }
            C.jc[0] = 0;
            if (count > C.nzmax) memory.grow(memory.context, C, count);
            wellformed = runranges(threads, ranges, fillrange, &s, parallel.interrupted);
        }
    }
    for (int k = 0; k < 2; k++)
        if (block[k]) memory.give(memory.context, block[k]);
    return wellformed;
}

// A gather's taken rows (its nonzero elements) ascend strictly: each
// gathered column is then J's, mapped row by row, in J's order.
static bool ascendsstrictly(const RowGather &g)
{
    double last = 0.0;
    for (Index k = 0; k < g.np; k++) {
        if (g.p[k] == 0.0) continue;
        if (g.p[k] <= last) return false;
        last = g.p[k];
    }
    return true;
}

// The map of J's m rows to the gathered rows plus 1 (0 for a row the gather
// does not take), in a block from memory.
static Index *rowmap(const RowGather &g, Index m, const Memory &memory)
{
    size_t bytes;
    arraybytes(m ? m : 1, sizeof(Index), bytes);  // a host may give no block of 0 bytes
    Index *at = static_cast<Index *>(memory.take(memory.context, bytes));
    memset(at, 0, m * sizeof(Index));
    for (Index k = 0; k < g.np; k++)  // below the map's m rows: one signed conversion
        if (g.p[k] != 0.0) at[static_cast<Index>(static_cast<int64_t>(g.p[k])) - 1] = k + 1;
    return at;
}

// Growth of a gathered operand in scratch, which gatherrows fills: fresh
// blocks from the call's memory (the context), the old ones given back.
static void growscratch(void *context, CscMatrix &c, Index cap)
{
    const Memory &memory = *static_cast<const Memory *>(context);
    size_t irbytes, prbytes;
    arraybytes(cap, sizeof(Index), irbytes);  // SIZE_MAX where it wraps, which no memory gives
    arraybytes(cap, sizeof(double), prbytes);
    Index *ir = static_cast<Index *>(memory.take(memory.context, irbytes));
    double *pr = static_cast<double *>(memory.take(memory.context, prbytes));
    memory.give(memory.context, c.ir);  // gatherrows grows once, before it fills: nothing to keep
    memory.give(memory.context, c.pr);
    c.ir = ir;
    c.pr = pr;
    c.nzmax = cap;
}
static void *takescratchblock(void *context, size_t bytes)
{
    const Memory &memory = *static_cast<const Memory *>(context);
    return memory.take(memory.context, bytes);
}
static void givescratchblock(void *context, void *block)
{
    const Memory &memory = *static_cast<const Memory *>(context);
    memory.give(memory.context, block);
}

static void releasegathered(CscMatrix &G, const Memory &memory)
{
    memory.give(memory.context, G.ir);
    memory.give(memory.context, G.pr);
    memory.give(memory.context, G.jc);
}

// J(p, :) of a gather whose rows do not ascend strictly, in scratch; false
// (nothing kept) where J breaks the storage rules.
static bool gatherinscratch(const CscMatrix &J, const RowGather &g, const Memory &memory, const Parallel &parallel,
                            CscMatrix &G)
{
    // Room for one entry at first, so that no array of G is NULL, as none of
    // a host's is, even where it holds no entry.
    size_t bytes;
    arraybytes(J.n + 1, sizeof(Index), bytes);  // J's columns fit the host's index: no wrap
    G = CscMatrix{g.np, J.n, 1, static_cast<Index *>(memory.take(memory.context, bytes)),
                  static_cast<Index *>(memory.take(memory.context, sizeof(Index))),
                  static_cast<double *>(memory.take(memory.context, sizeof(double)))};
    Memory scratch = {const_cast<Memory *>(&memory), takescratchblock, givescratchblock, growscratch, nullptr, false};
    if (gatherrows(J, g.p, g.np, G, scratch, parallel)) return true;
    releasegathered(G, memory);
    return false;
}

bool summatrices(const CscMatrix &A, const CscMatrix &B, const ConstVector *a, const ConstVector *b, CscMatrix &C,
                 const Memory &memory, const Parallel &parallel, const RowGather *pa, const RowGather *pb)
{
    if (!pa && !pb) return sumof(A, B, nullptr, nullptr, A.m, a, b, C, memory, parallel);
    // Each side read as it stands, through a map of its rows (made once,
    // and once for both where both gather the same rows of one J), or
    // gathered into scratch first where its rows do not ascend strictly.
    const CscMatrix *J[2] = {&A, &B};
    const RowGather *p[2] = {pa, pb};
    CscMatrix G[2];
    Index *at[2] = {nullptr, nullptr};
    bool ingathered[2] = {false, false}, wellformed = true;
    bool samerows = pa && pb && pa->p == pb->p && pa->np == pb->np && A.m == B.m;
    bool samearrays = samerows && A.n == B.n && A.jc == B.jc && A.ir == B.ir && A.pr == B.pr;
    for (int k = 0; k < 2 && wellformed; k++) {
        if (!p[k]) continue;
        if (k == 1 && samerows && at[0]) {
            at[1] = at[0];
        } else if (k == 1 && samearrays && ingathered[0]) {
            J[1] = &G[0];
        } else if (ascendsstrictly(*p[k])) {
            at[k] = rowmap(*p[k], J[k]->m, memory);
        } else {
            wellformed = ingathered[k] = gatherinscratch(*J[k], *p[k], memory, parallel, G[k]);
            J[k] = &G[k];
        }
    }
    Index m = pa ? pa->np : A.m;
    if (wellformed) wellformed = sumof(*J[0], *J[1], at[0], at[1], m, a, b, C, memory, parallel);
    for (int k = 0; k < 2; k++) {
        if (ingathered[k]) releasegathered(G[k], memory);
        if (at[k] && (k == 0 || at[1] != at[0])) memory.give(memory.context, at[k]);
    }
    return wellformed;
}
