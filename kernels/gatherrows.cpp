#include "kernels/gatherrows.h"

#include <string.h>

#include <algorithm>

#include "kernels/column.h"

// Where the positions of p that take a row of J are found.
struct Lookup {
    bool consecutive;       // p is first+1, first+2, ..., first+np: output row k is J's row first+k
    Index first;
    Index *from;            // and where each column's window starts, as the count finds it
    bool ascending;         // p's nonzero elements do not descend: a column's positions come out ascending
    const Index *position;  // no row repeated: row lo+j's position plus 1, or 0 where p has none
    bool everyrow;          // and every row of J taken once: a column keeps its length
    const Index *start;     // else, indexed: row lo+j's positions are order[start[j]] to order[start[j+1]-1]
    Index lo, span;         // the rows indexed
    const Index *order;     // the positions of p's nonzero elements, by row, ascending within a row
    const Index *rowof;     // searched (neither index): the row of each entry of order
    Index listed;           // the entries of order
};

// Where row lo+j lies in an index of span rows, and past it (span) for any
// other row: a row below lo wraps past span. No branch on the row.
static inline Index indexof(const Lookup &l, Index row) { return std::min(row - l.lo, l.span); }

// The entries b to e-1 of order: the positions of p that take row (a row not
// indexed reads the two last starts, both the total).
static inline void listof(const Lookup &l, Index row, Index &b, Index &e)
{
    if (l.start) {
        Index at = indexof(l, row);
        b = l.start[at];
        e = l.start[at + 1];
        return;
    }
    const Index *lower = std::lower_bound(l.rowof, l.rowof + l.listed, row);
    b = static_cast<Index>(lower - l.rowof);
    e = static_cast<Index>(std::upper_bound(lower, l.rowof + l.listed, row) - l.rowof);
}

// The row an element of p names, 1-based: a whole number below 2^63 (a row
// of J, whose rows the host indexes signed), converted by the signed
// conversion, one instruction, not the unsigned one's test and two.
static inline Index rownumber(double x) { return static_cast<Index>(static_cast<int64_t>(x)); }

// Tells a slice from any other p and, for the others, indexes p's positions
// by row in a block from memory, which it gives; NULL where nothing is taken.
static Index *makelookup(const double *p, Index np, const CscMatrix &J, const Memory &memory, Lookup &l)
{
    l = Lookup{np > 0 && p[0] >= 1.0, 0, nullptr, true, nullptr, false, nullptr, 0, 0, nullptr, nullptr, 0};
    if (l.consecutive) l.first = rownumber(p[0]) - 1;
    Index lo = ~Index(0), hi = 0, last = 0;
    for (Index k = 0; k < np; k++) {
        Index row = rownumber(p[k]);  // 1-based; 0 takes no row
        l.consecutive = l.consecutive && row == l.first + 1 + k;
        if (!row) continue;
        l.ascending = l.ascending && row >= last;
        last = row;
        lo = std::min(lo, row - 1);
        hi = std::max(hi, row - 1);
        l.listed++;
    }
    size_t bytes;
    Index *block;
    if (l.consecutive) {  // room for one window at least: a host may give no block of 0 bytes
        arraybytes(J.n ? J.n : 1, sizeof(Index), bytes);
        return l.from = static_cast<Index *>(memory.take(memory.context, bytes));
    }
    if (!l.listed) return nullptr;
    Index span = hi - lo + 1, entries;
    l.lo = lo;
    l.span = span;
    if (mappays(span, l.listed) && !addwraps(span + 2, l.listed, &entries)) {
        // Each row's position, one lookup an entry of J, where no row
        // repeats. Else a count of each row's positions, their starts, then
        // the positions placed in p's order, each start moving on past its
        // own.
        arraybytes(entries, sizeof(Index), bytes);
        block = static_cast<Index *>(memory.take(memory.context, bytes));
        Index *start = block, *order = block + span + 2;
        bool repeats = false;
        memset(start, 0, (span + 1) * sizeof(Index));
        for (Index k = 0; k < np; k++) {
            if (p[k] == 0.0) continue;
            Index &at = start[rownumber(p[k]) - 1 - lo];
            repeats |= at != 0;
            at = k + 1;
        }
        if (!repeats) {
            l.position = start;
            l.everyrow = l.listed == J.m;
            return block;
        }
        memset(start, 0, (span + 2) * sizeof(Index));
        for (Index k = 0; k < np; k++)
            if (p[k] != 0.0) start[rownumber(p[k]) - 1 - lo + 2]++;
        for (Index j = 1; j < span + 2; j++) start[j] += start[j - 1];
        for (Index k = 0; k < np; k++)
            if (p[k] != 0.0) order[start[rownumber(p[k]) - 1 - lo + 1]++] = k;
        l.start = start;
        l.order = order;
        return block;
    }
    // Rows too far apart for an index: the positions sorted by row, searched.
    arraybytes(2 * l.listed, sizeof(Index), bytes);  // listed < 2^61: no wrap
    block = static_cast<Index *>(memory.take(memory.context, bytes));
    Index *order = block, *rowof = block + l.listed, t = 0;
    for (Index k = 0; k < np; k++)
        if (p[k] != 0.0) order[t++] = k;
    if (!l.ascending)
        std::sort(order, order + l.listed, [p](Index a, Index b) { return p[a] < p[b] || (p[a] == p[b] && a < b); });
    for (Index j = 0; j < l.listed; j++) rowof[j] = rownumber(p[order[j]]) - 1;
    l.order = order;
    l.rowof = rowof;
    return block;
}

// How a row of J finds its output rows: in a slice's window, through one
// position a row, or through a list of positions a row; for the count, a p
// that takes every row of J once, or none, makes each column's count its own.
enum Kind { window, positions, lists, whole };

static Kind kindof(const Lookup &l) { return l.consecutive ? window : l.position ? positions : lists; }

// The entries of output column i, whose len rows ir ascend strictly below
// J.m (checked). A slice's count is the rows of its window, the window's
// start kept for the fill.
template <Kind kind>
static inline Index countcolumn(const Lookup &l, Index np, Index i, const Index *ir, Index len)
{
    Index c = 0, b, e;
    if (kind == window) {  // first + np is p's last element, at most J.m: no wrap
        Index below = 0;
        for (Index j = 0; j < len; j++) {
            below += ir[j] < l.first;
            c += ir[j] - l.first < np;
        }
        l.from[i] = below;
    } else if (kind == whole) {
        c = l.listed ? len : 0;
    } else if (kind == positions) {
        for (Index j = 0; j < len; j++) c += l.position[indexof(l, ir[j])] != 0;
    } else {
        for (Index j = 0; j < len; j++) {
            listof(l, ir[j], b, e);
            c += e - b;  // distinct rows take disjoint positions: at most np
        }
    }
    return c;
}

// Counts columns from to to of J into total, checking each: its start and
// end within the count (with its start within, one comparison, unsigned)
// and its rows ascending strictly below J.m, which the searches and the
// order of the positions lean on. False at the first column that breaks
// them, or where poll (if any) says stop.
template <Kind kind>
static bool countcolumns(const CscMatrix &J, const Lookup &lookup, Index np, Index from, Index to, Index &total,
                         Poll *poll)
{
    const Lookup l = lookup;  // a copy, which no store of a window's start can change
    const Index *jc = J.jc, *ir = J.ir, end = jc[J.n], m = J.m;
    Index p = jc[from], sum = 0;
    bool wraps = false;
    if (p > end) return false;
    for (Index i = from; i < to; i++) {
        Index len = jc[i + 1] - p;
        if (len > end - p || !ascendsbelow(ir + p, len, m)) return false;
        wraps |= addwraps(sum, countcolumn<kind>(l, np, i, ir + p, len), &sum);
        if (poll && stopnow(*poll, len + 1)) return false;
        p += len;
    }
    total = wraps ? ~Index(0) : sum;  // more than memory holds
    return true;
}

typedef bool (*Count)(const CscMatrix &, const Lookup &, Index, Index, Index, Index &, Poll *);
static Count countof(const Lookup &l)
{
    Kind kind = !l.consecutive && (l.everyrow || !l.listed) ? whole : kindof(l);
    return kind == window ? countcolumns<window> : kind == whole ? countcolumns<whole>
                         : kind == positions ? countcolumns<positions> : countcolumns<lists>;
}

// Sorts a column's t distinct positions of p's np: a short column is placed
// by the count of the smaller ones, with no branch on the data; a longer one
// sorted. A function apart, so that the copies of a slice's window carry
// none of its stack.
static void sortpositions(Index *cir, double *cpr, Index t, Index np, Scratch &s)
{
    bool placed = placeshort<rankedcolumn>(t, [&](auto n) { placeinplace<decltype(n)::value, true>(cir, cpr); });
    if (!placed) sortcolumn(cir, cpr, t, np - 1, s);
}

static inline bool deferred(const Lookup &l, Index count) { return !l.ascending && count > stackmerge; }

// Places columns from to to of J, checked by the count, into C from entry t
// on, each column's end written to C.jc, its entries sorted where p's
// positions do not come out ascending: through s where s's memory is given
// (the calling thread), else (a worker) all but those deferred, left
// unsorted for the calling thread. False where poll (if any) says stop.
template <Kind kind>
static bool fillcolumns(const CscMatrix &J, const Lookup &lookup, Index np, Index from, Index to, Index t, CscMatrix &C,
                        Scratch &s, Poll *poll)
{
    const Lookup l = lookup;  // copies, which no store into the output can change
    const Index *jc = J.jc, *ir = J.ir;
    const double *pr = J.pr;
    Index *cjc = C.jc, *cir = C.ir, p = jc[from], b, e;
    double *cpr = C.pr;
    for (Index i = from; i < to; i++) {
        Index pend = jc[i + 1], start = t;
        if (kind == window) {  // from the first row not below first to the first past it
            for (Index j = p + l.from[i]; j < pend && ir[j] - l.first < np; j++) {
                cir[t] = ir[j] - l.first;
                cpr[t++] = pr[j];
            }
        } else if (kind == positions) {
            for (Index j = p; j < pend; j++) {
                Index q = l.position[indexof(l, ir[j])];
                if (!q) continue;
                cir[t] = q - 1;
                cpr[t++] = pr[j];
            }
        } else {
            for (Index j = p; j < pend; j++)
                for (listof(l, ir[j], b, e); b < e; b++) {
                    cir[t] = l.order[b];
                    cpr[t++] = pr[j];
                }
        }
        Index count = t - start;
        if (!l.ascending && count > 1 && (s.memory || !deferred(l, count)))  // one entry is in order
            sortpositions(cir + start, cpr + start, count, np, s);
        cjc[i + 1] = t;
        if (poll && stopnow(*poll, count + 1)) return false;
        p = pend;
    }
    return true;
}

typedef bool (*Fill)(const CscMatrix &, const Lookup &, Index, Index, Index, Index, CscMatrix &, Scratch &, Poll *);
static Fill fillof(const Lookup &l)
{
    Kind kind = kindof(l);
    return kind == window ? fillcolumns<window> : kind == positions ? fillcolumns<positions> : fillcolumns<lists>;
}

struct Gathering {
    const CscMatrix *J;
    CscMatrix *C;
    const Lookup *l;
    Index np;
    const Index *start;  // the first column of each range, and J.n
    Index *entries;      // each range's entries, from the count; then where the range starts in C
    bool *wellformed;    // each range's columns, as the count finds them
};

static void countrange(void *context, Index r, unsigned)
{
    const Gathering &g = *static_cast<const Gathering *>(context);
    g.wellformed[r] = countof(*g.l)(*g.J, *g.l, g.np, g.start[r], g.start[r + 1], g.entries[r], nullptr);
}

// Range r's columns from its start in C on; those the calling thread sorts
// after, left unsorted.
static void fillrange(void *context, Index r, unsigned)
{
    const Gathering &g = *static_cast<const Gathering *>(context);
    Scratch none = {nullptr, nullptr, nullptr, 0};  // no column here sorts through scratch
    fillof(*g.l)(*g.J, *g.l, g.np, g.start[r], g.start[r + 1], g.entries[r], *g.C, none, nullptr);
}

// Counts every column, grows C to the total and fills the columns.
static bool countandfill(const CscMatrix &J, const Lookup &l, Index np, CscMatrix &C, const Memory &memory,
                         const Parallel &parallel)
{
    Index n = J.n, ranges = rangecount(n), total = 0;
    Index start[mostranges + 1], entries[mostranges];
    bool fine[mostranges];
    Gathering g = {&J, &C, &l, np, start, entries, fine};
    Poll poll = makepoll(parallel);
    unsigned threads = threadsfor(parallel, columnwork(J.jc[n] + np, n), ranges);  // the gateway's work
    if (threads == 1) {
        if (!countof(l)(J, l, np, 0, n, total, &poll)) return false;
    } else {
        cutranges(J.jc, n, ranges, start);
        if (!runranges(threads, ranges, countrange, &g, parallel.interrupted)) return false;
        if (!std::all_of(fine, fine + ranges, [](bool f) { return f; })) return false;
        for (Index r = 0; r < ranges; r++) {
            Index e = entries[r];
            entries[r] = total;
            if (addwraps(total, e, &total)) total = ~Index(0);
        }
    }
    C.jc[0] = 0;  // a total that wraps is more than memory holds: the growth does not return
    if (total > C.nzmax) memory.grow(memory.context, C, total);
    Scratch s = {&memory, nullptr, nullptr, 0};
    bool stopped = false;
    if (threads == 1) {
        stopped = !fillof(l)(J, l, np, 0, n, 0, C, s, &poll);
    } else {
        stopped = !runranges(threads, ranges, fillrange, &g, parallel.interrupted);
        for (Index i = 0; i < n && !stopped && !l.ascending; i++) {
            Index count = C.jc[i + 1] - C.jc[i];
            if (!deferred(l, count)) continue;
            sortpositions(C.ir + C.jc[i], C.pr + C.jc[i], count, np, s);
            stopped = stopnow(poll, count + 1);
        }
    }
    releasescratch(s);
    return !stopped;
}

bool gatherrows(const CscMatrix &J, const double *p, Index np, CscMatrix &C, const Memory &memory,
                const Parallel &parallel)
{
    Lookup l;
    Index *block = makelookup(p, np, J, memory, l);
    bool done = countandfill(J, l, np, C, memory, parallel);
    if (block) memory.give(memory.context, block);
    return done;
}
