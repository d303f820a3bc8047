#include <string.h>

#include <algorithm>

#include "kernels/columnwise.h"
#include "kernels/kernels.h"

// A dense element takes part when it compares unequal to zero (NaN does);
// its factor is its value, a logical byte giving 0.0 or 1.0.
static inline bool present(double x) { return x != 0.0; }
static inline bool present(unsigned char b) { return b != 0; }
static inline double factor(double x) { return x; }
static inline double factor(unsigned char b) { return static_cast<double>(b < 1 ? b : 1); }

// The first column with an entry finds the present elements of v in one scan
// of v; every later one takes their rows from that column, so a long v with
// few present elements costs its length once, not once a column. Neither
// broadcast threads: each asks parallel's interrupt by the entries it writes.
template <class T>
static bool broadcastdense(const T *x, Index m0, const CscMatrix &J, CscMatrix &C, const Parallel &parallel)
{
    Poll poll = makepoll(parallel);
    Index t = 0, first = 0, count = 0;
    bool scanned = false;  // the present rows are C.ir[first] to C.ir[first + count - 1]
    for (Index i = 0; i < J.n; i++) {
        C.jc[i] = t;
        if (!columnfits(J, i)) return false;
        if (J.jc[i] == J.jc[i + 1]) continue;  // no entry: empty column
        double g = J.pr[J.jc[i]];
        if (scanned) {
            for (Index k = first; k < first + count; k++) {
                Index r = C.ir[k];
                C.ir[t] = r;
                C.pr[t++] = factor(x[r]) * g;
            }
            if (stopnow(poll, count + 1)) return false;
            continue;
        }
        first = t;
        for (Index r = 0; r < m0; r++) {
            if (!present(x[r])) continue;
            C.ir[t] = r;
            C.pr[t++] = factor(x[r]) * g;
        }
        count = t - first;
        scanned = true;
        if (stopnow(poll, m0 + 1)) return false;
    }
    C.jc[J.n] = t;
    return true;
}

// v's rows become the output's, so they are checked once, up front.
template <class T>
static bool broadcastsparse(const T *x, const Index *vir, Index vnz, Index m0, const CscMatrix &J, CscMatrix &C,
                            const Parallel &parallel)
{
    Poll poll = makepoll(parallel);
    for (Index s = 0, next = 0; s < vnz; next = vir[s++] + 1)
        if (!fits(vir[s], next, m0)) return false;
    Index t = 0;
    for (Index i = 0; i < J.n; i++) {
        C.jc[i] = t;
        if (!columnfits(J, i)) return false;
        if (J.jc[i] == J.jc[i + 1]) continue;
        double g = J.pr[J.jc[i]];
        for (Index s = 0; s < vnz; s++) {  // every stored entry, whatever its value
            C.ir[t] = vir[s];
            C.pr[t++] = factor(x[s]) * g;
        }
        if (stopnow(poll, vnz + 1)) return false;
    }
    C.jc[J.n] = t;
    return true;
}

// J's rows read v at random; the element that the entry this far ahead will
// read is fetched while the ones before it are scaled. Measured on the
// typical shape (J of 1e6 by 1e6, 5 entries a column, a dense v of 1e6):
// 42 ms without, 28 ms with 32 entries ahead.
static const Index prefetchahead = 32;

// How far ahead of its entries a column that ends at end, of J's nnz
// entries, fetches: prefetchahead, or less for the last columns, so as not
// to read past J's rows. Once a column, so that an entry's fetch takes no
// test.
static inline Index aheadof(Index end, Index nnz) { return nnz - end < prefetchahead ? nnz - end : prefetchahead; }

// fits as two tests, for a loop that branches on it: each is predicted, and
// neither needs the difference that fits computes anew for every row.
static inline bool follows(Index r, Index next, Index m) { return r >= next && r < m; }

// Each entry is written whether v(r) is present or not, and kept by counting
// it: a branch on v's elements would be mispredicted at random. Measured on
// the kernel alone at one thread, J of 1e6 by 1e6 with 5 entries a column,
// against the branch of the previous release in turns: a dense v of a third
// zeros 18 to 22 ms against 34 to 41, a logical v of half true 15 to 20
// against 36 to 41. The same holds for a sparse v mapped by value below.
template <bool fetchahead, class T>
static bool rowwisedense(const T *x, const CscMatrix &J, CscMatrix &C, const Memory &memory, const Parallel &parallel)
{
    const Index *jir = J.ir, *jc = J.jc, nnz = J.jc[J.n], m = J.m;
    const double *jpr = J.pr;
    return columnwise(J, C, parallel, &memory, maxentries, [=](Index i, Index *ir, double *pr, Index &count) {
        Index t = 0, p = jc[i], end = jc[i + 1];
        const Index *fetch = jir + (fetchahead ? aheadof(end, nnz) : 0);
        for (Index next = 0; p < end; p++) {
            if (fetchahead) prefetch(x + fetch[p]);
            Index r = jir[p];
            if (!follows(r, next, m)) return false;
            next = r + 1;
            T xr = x[r];
            ir[t] = r;  // kept where v(r) is present
            pr[t] = factor(xr) * jpr[p];
            t += present(xr);
        }
        count = t;
        return true;
    });
}

// The first position from lo on whose row is >= row, given lo < n: steps of
// 1, 2, 4, ... up from lo, then a binary search in the last step.
static inline Index gallopup(const Index *rows, Index lo, Index n, Index row)
{
    Index below = lo, step = 1;  // rows[below] < row
    while (step < n - below && rows[below + step] < row) {
        below += step;
        step <<= 1;
    }
    Index hi = step < n - below ? below + step : n;  // rows[hi] >= row, or hi = n
    return static_cast<Index>(std::lower_bound(rows + below + 1, rows + hi, row) - rows);
}

// The same, given rows[lo] < row <= rows[hi]: steps of 1, 2, 4, ... down
// from hi, then a binary search in the last step.
static inline Index gallopdown(const Index *rows, Index lo, Index hi, Index row)
{
    Index step = 1;  // rows[hi] >= row
    while (step < hi - lo && rows[hi - step] >= row) {
        hi -= step;
        step <<= 1;
    }
    Index below = step < hi - lo ? hi - step : lo;  // rows[below] < row
    return static_cast<Index>(std::lower_bound(rows + below + 1, rows + hi, row) - rows);
}

// The first position from lo on whose row is >= row, given lo < n. The rows
// of v are guessed to spread evenly, which puts the first probe near the
// answer; a gallop from the guess finds it, in a few probes of nearby memory
// when the guess is good and in twice a binary search's probes when not.
static inline Index findrow(const Index *rows, Index lo, Index n, Index row)
{
    if (rows[lo] >= row) return lo;
    if (rows[n - 1] < row) return n;
    double share = static_cast<double>(row - rows[lo]) / static_cast<double>(rows[n - 1] - rows[lo]);
    Index guess = lo + static_cast<Index>(share * static_cast<double>(n - 1 - lo));
    if (guess >= n - 1) return gallopdown(rows, lo, n - 1, row);
    if (rows[guess] < row) return gallopup(rows, guess, n, row);
    return gallopdown(rows, lo, guess, row);
}

// The rows that J's column and v's column 0 both hold, in ascending order:
// each row of J is looked up in v from where the previous lookup stopped, so
// a column costs its own entries times a logarithm, not all of v.
//
// v's rows are only searched: rows out of order give no more than a wrong
// result, and the output's rows are J's, which are checked.
template <class T>
static bool rowwisesparse(const T *x, const Index *vir, Index vnz, const CscMatrix &J, CscMatrix &C,
                          const Memory &memory, const Parallel &parallel)
{
    return columnwise(J, C, parallel, &memory, maxentries, [&](Index i, Index *ir, double *pr, Index &count) {
        Index s = 0, t = 0;
        for (Index p = J.jc[i], next = 0; p < J.jc[i + 1] && s < vnz; p++) {
            Index b = J.ir[p];
            if (!fits(b, next, J.m)) return false;
            next = b + 1;
            s = findrow(vir, s, vnz, b);
            if (s == vnz || vir[s] != b) continue;
            ir[t] = b;
            pr[t++] = factor(x[s]) * J.pr[p];
            s++;
        }
        count = t;
        return true;
    });
}

// The same rows through a map of v's rows: one lookup for each entry of J.
// The map holds the bits of each stored row's factor, so that the lookup
// gives the factor itself and not a position to read it from, unless a
// factor has the bits that mark a row v does not store (all set, one NaN):
// then it holds positions. Measured on the kernel alone at one thread, J of
// 1e6 by 1e6 with 5 entries a column, v of a fifth of its rows stored, in
// turns: 30 to 45 ms by value against 57 to 62 through positions, where the
// second random read (of v's values) stalls.
static inline double bitsvalue(uint64_t b)
{
    double x;
    memcpy(&x, &b, sizeof x);
    return x;
}

template <bool byvalue, bool fetchahead, class T>
static bool rowwisemapped(const T *x, const uint64_t *map, const CscMatrix &J, CscMatrix &C, const Memory &memory,
                          const Parallel &parallel)
{
    const Index *jir = J.ir, *jc = J.jc, nnz = J.jc[J.n], m = J.m;
    const double *jpr = J.pr;
    return columnwise(J, C, parallel, &memory, maxentries, [=](Index i, Index *ir, double *pr, Index &count) {
        Index t = 0, p = jc[i], end = jc[i + 1];
        const Index *fetch = jir + (fetchahead ? aheadof(end, nnz) : 0);
        for (Index next = 0; p < end; p++) {
            if (fetchahead) prefetch(map + fetch[p]);
            Index r = jir[p];
            if (!follows(r, next, m)) return false;
            next = r + 1;
            uint64_t s = map[r];
            if (!byvalue && s == ~uint64_t(0)) continue;
            ir[t] = r;  // by value, kept where v stores the row
            pr[t] = (byvalue ? bitsvalue(s) : factor(x[s])) * jpr[p];
            t += s != ~uint64_t(0);
        }
        count = t;
        return true;
    });
}

static inline uint64_t valuebits(double x)
{
    uint64_t b;
    memcpy(&b, &x, sizeof b);
    return b;
}

template <class T>
static bool scalerowsof(const T *x, const ConstVector &v, const CscMatrix &J, CscMatrix &C, const Memory &memory,
                        const Parallel &parallel)
{
    Index vnz = v.sparse ? v.jc[1] : 0;
    if (J.m == 1 && v.sparse) return broadcastsparse(x, v.ir, vnz, v.m, J, C, parallel);
    if (J.m == 1) return broadcastdense(x, v.m, J, C, parallel);
    bool fetchahead = v.m > prefetchfrom / sizeof(T);  // v read in place, or through a map of 8 bytes a row
    if (!v.sparse && fetchahead) return rowwisedense<true>(x, J, C, memory, parallel);
    if (!v.sparse) return rowwisedense<false>(x, J, C, memory, parallel);
    if (!mappays(v.m, J.jc[J.n])) return rowwisesparse(x, v.ir, vnz, J, C, memory, parallel);
    uint64_t *map = static_cast<uint64_t *>(memory.take(memory.context, v.m * sizeof(uint64_t)));
    bool byvalue = true;
    bool wellformed = fillrowmap(map, v.m, v.ir, vnz, [&](Index j) {
        uint64_t b = valuebits(factor(x[j]));
        byvalue &= b != ~uint64_t(0);
        return b;
    });
    if (wellformed && !byvalue) fillrowmap(map, v.m, v.ir, vnz, [](Index j) { return uint64_t(j); });
    fetchahead = v.m > prefetchfrom / sizeof(uint64_t);
    if (wellformed && fetchahead) wellformed = byvalue ? rowwisemapped<true, true>(x, map, J, C, memory, parallel)
                                                       : rowwisemapped<false, true>(x, map, J, C, memory, parallel);
    else if (wellformed) wellformed = byvalue ? rowwisemapped<true, false>(x, map, J, C, memory, parallel)
                                              : rowwisemapped<false, false>(x, map, J, C, memory, parallel);
    memory.give(memory.context, map);
    return wellformed;
}

template <class T>
static Index presentof(const T *x, Index m0)
{
    Index count = 0;
    for (Index r = 0; r < m0; r++) count += present(x[r]);
    return count;
}

Index presentcount(const ConstVector &v)
{
    if (v.sparse) return v.jc[1];
    if (v.logical) return presentof(static_cast<const unsigned char *>(v.x), v.m);
    return presentof(static_cast<const double *>(v.x), v.m);
}

bool scalerows(const ConstVector &v, const CscMatrix &J, CscMatrix &C, const Memory &memory, const Parallel &parallel)
{
    if (v.logical) return scalerowsof(static_cast<const unsigned char *>(v.x), v, J, C, memory, parallel);
    return scalerowsof(static_cast<const double *>(v.x), v, J, C, memory, parallel);
}
