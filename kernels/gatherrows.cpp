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

// Tells a slice from any other p and, for the others, indexes p's positions
// by row in a block from memory, which it gives; NULL where nothing is taken.
static Index *makelookup(const double *p, Index np, const CscMatrix &J, const Memory &memory, Lookup &l)
{
    l = Lookup{np > 0 && p[0] >= 1.0, 0, nullptr, true, nullptr, false, nullptr, 0, 0, nullptr, nullptr, 0};
    if (l.consecutive) l.first = static_cast<Index>(p[0]) - 1;
    Index lo = ~Index(0), hi = 0, last = 0;
    for (Index k = 0; k < np; k++) {
        Index row = static_cast<Index>(p[k]);  // 1-based; 0 takes no row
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
        // A count of each row's positions; where none repeats, each row's
        // position, one lookup an entry of J. Else the counts' starts, then
        // the positions placed in p's order, each start moving on past its
        // own.
        arraybytes(entries, sizeof(Index), bytes);
        block = static_cast<Index *>(memory.take(memory.context, bytes));
        Index *start = block, *order = block + span + 2, most = 0;
        memset(start, 0, (span + 2) * sizeof(Index));
        for (Index k = 0; k < np; k++)
            if (p[k] != 0.0) most = std::max(most, ++start[static_cast<Index>(p[k]) - 1 - lo + 2]);
        if (most == 1) {
            memset(start, 0, (span + 1) * sizeof(Index));
            for (Index k = 0; k < np; k++)
                if (p[k] != 0.0) start[static_cast<Index>(p[k]) - 1 - lo] = k + 1;
            l.position = start;
            l.everyrow = l.listed == J.m;
            return block;
        }
        for (Index j = 1; j < span + 2; j++) start[j] += start[j - 1];
        for (Index k = 0; k < np; k++)
            if (p[k] != 0.0) order[start[static_cast<Index>(p[k]) - 1 - lo + 1]++] = k;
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
    for (Index j = 0; j < l.listed; j++) rowof[j] = static_cast<Index>(p[order[j]]) - 1;
    l.order = order;
    l.rowof = rowof;
    return block;
}

// True where the len rows ascend strictly below m: the searches and the
// order of the positions lean on it. No branch in the loop but its end:
// short columns are the common case, where a mispredicted branch costs more
// than the entries.
static inline bool ascending(const Index *ir, Index len, Index m)
{
    bool bad = len && ir[len - 1] >= m;
    for (Index j = 1; j < len; j++) bad |= ir[j - 1] >= ir[j];
    return !bad;
}

// The entries of output column i into count; false where J's column i does
// not start and end within the count or, but for a slice, whose rows the
// fill checks, do not ascend strictly below J.m. A slice's count is two
// searches, the window's start kept for the fill.
static bool countcolumn(const CscMatrix &J, const Lookup &l, Index np, Index i, Index &count)
{
    if (!columnfits(J, i)) return false;
    Index len = J.jc[i + 1] - J.jc[i], c = 0, b, e;
    const Index *ir = J.ir + J.jc[i];
    if (l.consecutive) {  // first + np is p's last element, at most J.m: no wrap
        const Index *lower = std::lower_bound(ir, ir + len, l.first);
        l.from[i] = static_cast<Index>(lower - ir);
        count = static_cast<Index>(std::lower_bound(lower, ir + len, l.first + np) - lower);
        return true;
    }
    if (!ascending(ir, len, J.m)) return false;
    if (l.everyrow || !l.listed)
        c = l.listed ? len : 0;
    else if (l.position)
        for (Index j = 0; j < len; j++) c += l.position[indexof(l, ir[j])] != 0;
    else
        for (Index j = 0; j < len; j++) {
            listof(l, ir[j], b, e);
            c += e - b;  // distinct rows take disjoint positions: at most np
        }
    count = c;
    return true;
}

// Sorts a column's t distinct positions of p's np: a short column is placed
// by the count of the smaller ones, with no branch on the data; a longer one
// sorted. A function apart, so that the copies of a slice's window carry
// none of its stack.
static void sortpositions(Index *cir, double *cpr, Index t, Index np, Scratch &s)
{
    Index key[rankedcolumn];
    double value[rankedcolumn];
    bool placed = placeshort<rankedcolumn>(t, [&](auto n) {
        constexpr int N = decltype(n)::value;
        memcpy(key, cir, N * sizeof(Index));
        memcpy(value, cpr, N * sizeof(double));
        placedistinct<N>(key, value, cir, cpr);
    });
    if (!placed) sortcolumn(cir, cpr, t, np - 1, s);
}

// Output column i, count entries, into cir and cpr; false where a slice's
// column does not ascend strictly below J.m. A column whose positions do not
// come out ascending is sorted, taking scratch where longer than stackmerge.
static inline bool fillcolumn(const CscMatrix &J, const Lookup &l, Index np, Index i, Index *cir, double *cpr, Index count,
                       Scratch &s)
{
    Index len = J.jc[i + 1] - J.jc[i];
    const Index *ir = J.ir + J.jc[i];
    const double *pr = J.pr + J.jc[i];
    if (l.consecutive) {  // the window, whose rows are read here: the whole column is checked here too
        const Index *window = ir + l.from[i];
        for (Index j = 0; j < count; j++) {
            cir[j] = window[j] - l.first;
            cpr[j] = pr[l.from[i] + j];
        }
        return ascending(ir, len, J.m);
    }
    Index t = 0, b, e;
    if (l.position) {
        for (Index j = 0; j < len; j++) {
            Index q = l.position[indexof(l, ir[j])];
            if (q) {
                cir[t] = q - 1;
                cpr[t++] = pr[j];
            }
        }
    } else {
        for (Index j = 0; j < len; j++)
            for (listof(l, ir[j], b, e); b < e; b++) {
                cir[t] = l.order[b];
                cpr[t++] = pr[j];
            }
    }
    if (!l.ascending) sortpositions(cir, cpr, t, np, s);
    return true;
}

static_assert(radixfrom > stackmerge, "a column the workers sort takes no scratch");
static inline bool deferred(const Lookup &l, Index count) { return !l.ascending && count > stackmerge; }

struct Gathering {
    const CscMatrix *J;
    CscMatrix *C;
    const Lookup *l;
    Index np;
    const Index *start;  // the first column of each range, and J.n
    Index *bad;          // the first malformed column of each range, or J.n
};

// Each column's count goes to C.jc[i + 1].
static void countrange(void *context, Index r, unsigned)
{
    const Gathering &g = *static_cast<const Gathering *>(context);
    g.bad[r] = g.J->n;
    for (Index i = g.start[r]; i < g.start[r + 1]; i++)
        if (!countcolumn(*g.J, *g.l, g.np, i, g.C->jc[i + 1])) {
            g.bad[r] = i;
            return;
        }
}

static void fillrange(void *context, Index r, unsigned)
{
    const Gathering &g = *static_cast<const Gathering *>(context);
    const Index *jc = g.C->jc;
    Scratch none = {nullptr, nullptr, nullptr, 0};  // no column here sorts through scratch
    g.bad[r] = g.J->n;
    for (Index i = g.start[r]; i < g.start[r + 1]; i++)
        if (!deferred(*g.l, jc[i + 1] - jc[i]) &&
            !fillcolumn(*g.J, *g.l, g.np, i, g.C->ir + jc[i], g.C->pr + jc[i], jc[i + 1] - jc[i], none)) {
            g.bad[r] = i;
            return;
        }
}

// Counts every column, grows C to the total and fills the columns.
static bool countandfill(const CscMatrix &J, const Lookup &l, Index np, CscMatrix &C, const Memory &memory,
                         const Parallel &parallel)
{
    Index n = J.n, ranges = rangecount(n);
    Index start[mostranges + 1], bad[mostranges];
    Gathering g = {&J, &C, &l, np, start, bad};
    Poll poll = makepoll(parallel);
    unsigned threads = threadsfor(parallel, J.jc[n], ranges);
    if (threads == 1) {
        for (Index i = 0; i < n; i++)
            if (!countcolumn(J, l, np, i, C.jc[i + 1]) || stopnow(poll, J.jc[i + 1] - J.jc[i] + 1)) return false;
    } else {
        cutranges(J.jc, n, ranges, start);
        if (!runranges(threads, ranges, countrange, &g, parallel.interrupted)) return false;
        if (*std::min_element(bad, bad + ranges) < n) return false;
    }
    C.jc[0] = 0;
    bool wraps = false;
    for (Index i = 0; i < n; i++) wraps = wraps || addwraps(C.jc[i], C.jc[i + 1], &C.jc[i + 1]);
    if (wraps) memory.grow(memory.context, C, ~Index(0));  // more than memory holds: does not return
    if (C.jc[n] > C.nzmax) memory.grow(memory.context, C, C.jc[n]);
    // The fill: where a slice's column breaks the rules, the call stops
    // there, as when the host says stop.
    Scratch s = {&memory, nullptr, nullptr, 0};
    bool stopped = false;
    threads = threadsfor(parallel, C.jc[n], ranges);
    if (threads == 1) {
        for (Index i = 0; i < n && !stopped; i++) {
            Index count = C.jc[i + 1] - C.jc[i];
            stopped = !fillcolumn(J, l, np, i, C.ir + C.jc[i], C.pr + C.jc[i], count, s) || stopnow(poll, count + 1);
        }
    } else {
        cutranges(C.jc, n, ranges, start);
        stopped = !runranges(threads, ranges, fillrange, &g, parallel.interrupted) ||
                  *std::min_element(bad, bad + ranges) < n;
        for (Index i = 0; i < n && !stopped; i++) {
            Index count = C.jc[i + 1] - C.jc[i];
            if (deferred(l, count))
                stopped = !fillcolumn(J, l, np, i, C.ir + C.jc[i], C.pr + C.jc[i], count, s) || stopnow(poll, count + 1);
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
