#include "kernels/summatrices.h"

#include <string.h>

#include <algorithm>

// A row scale as the merge reads it. all: every row takes part, by factor
// (1 for no scale, which leaves every bit as it is; a scale of one element
// that takes part). Else row r takes part where mask[r] is set, or, without
// a mask, where x[r] compares unequal to zero, by x[r], or unchanged without
// x; a sparse vector too long to spread for the entries it meets (mappays
// says so) is searched instead, v its stored rows and values. None of them:
// no row takes part (a scale of one element that does not).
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
    if (s.all) return s.factor * v;
    if (s.v) return factorat(*s.v, storedat(*s.v, r)) * v;
    return s.x ? s.x[r] * v : v;
}

struct SumCall {
    const CscMatrix *A, *B;
    RowScale a, b;
    CscMatrix *C;
    const Index *start;  // the first column of each range, and A.n
    Index *bad;          // the first malformed column of each range, or A.n
};

// Merges column i of A and B by row, calling place(row, value) for each
// output entry in ascending rows; false where either column's rows do not
// ascend strictly below A.m. Each row is checked as it is taken.
template <class Place>
static inline bool mergecolumn(const SumCall &s, Index i, Place &&place)
{
    const CscMatrix &A = *s.A, &B = *s.B;
    Index p = A.jc[i], pend = A.jc[i + 1], q = B.jc[i], qend = B.jc[i + 1], nextp = 0, nextq = 0, m = A.m;
    while (p < pend && q < qend) {
        Index r = A.ir[p], u = B.ir[q];
        if (r <= u) {
            if (!fits(r, nextp, m)) return false;
            nextp = r + 1;
        }
        if (u <= r) {
            if (!fits(u, nextq, m)) return false;
            nextq = u + 1;
        }
        bool ta = r <= u && takespart(s.a, r), tb = u <= r && takespart(s.b, u);
        if (ta && tb) place(r, scaled(s.a, r, A.pr[p]) + scaled(s.b, u, B.pr[q]));
        else if (ta) place(r, scaled(s.a, r, A.pr[p]));
        else if (tb) place(u, scaled(s.b, u, B.pr[q]));
        if (r <= u) p++;
        if (u <= r) q++;
    }
    for (; p < pend; p++) {
        Index r = A.ir[p];
        if (!fits(r, nextp, m)) return false;
        nextp = r + 1;
        if (takespart(s.a, r)) place(r, scaled(s.a, r, A.pr[p]));
    }
    for (; q < qend; q++) {
        Index u = B.ir[q];
        if (!fits(u, nextq, m)) return false;
        nextq = u + 1;
        if (takespart(s.b, u)) place(u, scaled(s.b, u, B.pr[q]));
    }
    return true;
}

// True when the rows of column i of a ascend strictly below a.m: no branch
// an entry.
static inline bool ascends(const CscMatrix &a, Index i)
{
    bool ok = true;
    for (Index p = a.jc[i], next = 0; p < a.jc[i + 1]; next = a.ir[p++] + 1) ok &= fits(a.ir[p], next, a.m);
    return ok;
}

// The count of the union of two columns of ascending rows: one entry a step,
// no branch but the loop's, since the rows of a sum come in no order a
// predictor could learn.
static inline Index unioncount(const CscMatrix &A, const CscMatrix &B, Index i)
{
    Index p = A.jc[i], pend = A.jc[i + 1], q = B.jc[i], qend = B.jc[i + 1], count = 0;
    if (pend - p == qend - q) {  // the same rows, the common case of a sum in the value type?
        Index k = 0;
        while (k < pend - p && A.ir[p + k] == B.ir[q + k]) k++;
        if (k == pend - p) return k;
    }
    for (; p < pend && q < qend; count++) {
        Index r = A.ir[p], u = B.ir[q];
        p += r <= u;
        q += u <= r;
    }
    return count + (pend - p) + (qend - q);
}

// The same union filled, every row taking part, A's entries times fa and
// B's times fb: a row taken from one column alone gets the other's term
// -0.0, which adds to any value (-0.0 and NaN included) without changing its
// bits, as a factor of 1 does not.
static inline void unionfill(const CscMatrix &A, const CscMatrix &B, Index i, double fa, double fb, Index *ir,
                             double *pr)
{
    Index p = A.jc[i], pend = A.jc[i + 1], q = B.jc[i], qend = B.jc[i + 1], t = 0;
    for (; p < pend && q < qend; t++) {
        Index r = A.ir[p], u = B.ir[q];
        bool ta = r <= u, tb = u <= r;
        double x = fa * A.pr[p], y = fb * B.pr[q];
        ir[t] = ta ? r : u;
        pr[t] = (ta ? x : -0.0) + (tb ? y : -0.0);
        p += ta;
        q += tb;
    }
    for (; p < pend; p++, t++) {  // most tails are short: no call for a copy
        ir[t] = A.ir[p];
        pr[t] = fa * A.pr[p];
    }
    for (; q < qend; q++, t++) {
        ir[t] = B.ir[q];
        pr[t] = fb * B.pr[q];
    }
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

static inline bool unscaled(const SumCall &s) { return s.a.all && s.b.all; }

// Column i's count to C.jc[i + 1].
static void countrange(void *context, Index r, unsigned)
{
    const SumCall &s = *static_cast<const SumCall *>(context);
    const CscMatrix &A = *s.A, &B = *s.B;
    bool plain = unscaled(s), same = plain && samerows(A, B, s.start[r], s.start[r + 1]);
    s.bad[r] = A.n;
    for (Index i = s.start[r]; i < s.start[r + 1]; i++) {
        Index count = 0;
        bool wellformed = columnfits(A, i) && columnfits(B, i) &&
                          (plain ? ascends(A, i) && (same || ascends(B, i))
                                 : mergecolumn(s, i, [&](Index, double) { count++; }));
        if (!wellformed) {
            s.bad[r] = i;
            return;
        }
        s.C->jc[i + 1] = same ? A.jc[i + 1] - A.jc[i] : plain ? unioncount(A, B, i) : count;
    }
}

// Column i from C.jc[i] on; the columns were checked by the count.
static void fillrange(void *context, Index r, unsigned)
{
    const SumCall &s = *static_cast<const SumCall *>(context);
    Index *ir = s.C->ir;
    double *pr = s.C->pr;
    bool plain = unscaled(s);
    for (Index i = s.start[r]; i < s.start[r + 1]; i++) {
        Index t = s.C->jc[i];
        if (plain) {
            unionfill(*s.A, *s.B, i, s.a.factor, s.b.factor, ir + t, pr + t);
            continue;
        }
        mergecolumn(s, i, [&](Index row, double v) {
            ir[t] = row;
            pr[t++] = v;
        });
    }
}

// One pattern: A's rows, and each value A's plus B's at the same place.
static void samerange(void *context, Index r, unsigned)
{
    const SumCall &s = *static_cast<const SumCall *>(context);
    Index from = s.A->jc[s.start[r]], to = s.A->jc[s.start[r + 1]];
    memcpy(s.C->ir + from, s.A->ir + from, (to - from) * sizeof(Index));
    const double *x = s.A->pr, *y = s.B->pr;
    double *pr = s.C->pr, fa = s.a.factor, fb = s.b.factor;
    for (Index p = from; p < to; p++) pr[p] = fa * x[p] + fb * y[p];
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

bool summatrices(const CscMatrix &A, const CscMatrix &B, const ConstVector *a, const ConstVector *b, CscMatrix &C,
                 const Memory &memory, const Parallel &parallel)
{
    const ConstVector *scale[2] = {a, b};
    void *block[2] = {nullptr, nullptr};
    RowScale rows[2] = {{true, 1.0, nullptr, nullptr, nullptr}, {true, 1.0, nullptr, nullptr, nullptr}};
    bool wellformed = true;
    Index n = A.n, ranges = rangecount(n), start[mostranges + 1], bad[mostranges], work = A.jc[n] + B.jc[n];
    for (int k = 0; k < 2 && wellformed; k++) {
        if (!scale[k]) continue;
        size_t bytes;
        if (scale[k]->sparse && scale[k]->m > 1 && mappays(A.m, work) && arraybytes(A.m, sizeof(double) + 1, bytes))
            block[k] = memory.take(memory.context, bytes);
        wellformed = rowscaleof(*scale[k], A.m, block[k], rows[k]);
    }
    if (wellformed) {
        // The ranges are cut by the entries of A and B together, summed into
        // C.jc, which the count then overwrites; a malformed start cuts badly
        // and is refused by the count.
        for (Index i = 0; i <= n; i++) C.jc[i] = A.jc[i] + B.jc[i];
        cutranges(C.jc, n, ranges, start);
        unsigned threads = threadsfor(parallel, work, ranges);
        SumCall s = {&A, &B, rows[0], rows[1], &C, start, bad};
        wellformed = runranges(threads, ranges, countrange, &s, parallel.interrupted) &&
                     *std::min_element(bad, bad + ranges) == n;
        if (wellformed) {
            C.jc[0] = 0;
            for (Index i = 0; i < n; i++) C.jc[i + 1] += C.jc[i];  // at most nnz(A) + nnz(B): no wrap
            Index count = C.jc[n];
            if (count > C.nzmax) memory.grow(memory.context, C, count);
            bool same = rows[0].all && rows[1].all && count == A.jc[n] && count == B.jc[n];  // every column the same rows
            wellformed = runranges(threads, ranges, same ? samerange : fillrange, &s, parallel.interrupted);
        }
    }
    for (int k = 0; k < 2; k++)
        if (block[k]) memory.give(memory.context, block[k]);
    return wellformed;
}
