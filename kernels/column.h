// What the kernels share for the entries of one output column, whose rows
// end strictly ascending: swapping two entries, finding and inserting a row's
// place, placing a short column by rank, summing the entries of one row.
#ifndef JAC_COLUMN_H
#define JAC_COLUMN_H

#include <string.h>

#include <algorithm>
#include <type_traits>
#include <utility>

#include "core/cscmatrix.h"
#include "kernels/divider.h"

static inline void swapentries(Index *key, double *value, Index x, Index y)
{
    Index k = key[x];
    key[x] = key[y];
    key[y] = k;
    double v = value[x];
    value[x] = value[y];
    value[y] = v;
}

// Position of the first of the len rows in ir that is >= row; len when none.
// Most entries land past the last row, which one comparison settles.
static inline Index findplace(const Index *ir, Index len, Index row)
{
    if (len == 0 || ir[len - 1] < row) return len;
    return static_cast<Index>(std::lower_bound(ir, ir + len - 1, row) - ir);
}

// Inserts (row, v) at position at of a column of len entries, moving the
// entries from at onward one place up.
static inline void insertat(Index *ir, double *pr, Index len, Index at, Index row, double v)
{
    if (at < len) {  // most entries are appended, with nothing to move
        memmove(ir + at + 1, ir + at, (len - at) * sizeof(Index));
        memmove(pr + at + 1, pr + at, (len - at) * sizeof(double));
    }
    ir[at] = row;
    pr[at] = v;
}

// Columns of at most this many entries are placed by rank, in loops of a
// fixed length each, which unroll: measured on the typical shape of the
// benchmarks (5 entries a column), 14.5 against 37 ms for transposerows and
// 26 against 66 ms for matvecjac, where sorting them took the time.
const Index shortcolumn = 8;

// Columns of this many entries at most can be placed by rank.
const Index rankedcolumn = 17;

template <int N, class Place>
static inline bool placeif(Place &place, std::true_type)
{
    place(std::integral_constant<int, N>());
    return true;
}

template <int N, class Place>
static inline bool placeif(Place &, std::false_type)
{
    return false;
}

// Calls place(std::integral_constant<int, N>()) for a column of N entries,
// fewest <= N <= most (1 and shortcolumn unless given; most at most
// rankedcolumn), and returns true; false for any other length.
template <int most = shortcolumn, int fewest = 1, class Place>
static inline bool placeshort(Index len, Place &&place)
{
    static_assert(most <= rankedcolumn, "a column placed by rank has at most rankedcolumn entries");
    switch (len) {
    case 1: return placeif<1>(place, std::integral_constant<bool, fewest <= 1 && 1 <= most>());
    case 2: return placeif<2>(place, std::integral_constant<bool, fewest <= 2 && 2 <= most>());
    case 3: return placeif<3>(place, std::integral_constant<bool, fewest <= 3 && 3 <= most>());
    case 4: return placeif<4>(place, std::integral_constant<bool, fewest <= 4 && 4 <= most>());
    case 5: return placeif<5>(place, std::integral_constant<bool, fewest <= 5 && 5 <= most>());
    case 6: return placeif<6>(place, std::integral_constant<bool, fewest <= 6 && 6 <= most>());
    case 7: return placeif<7>(place, std::integral_constant<bool, fewest <= 7 && 7 <= most>());
    case 8: return placeif<8>(place, std::integral_constant<bool, fewest <= 8 && 8 <= most>());
    case 9: return placeif<9>(place, std::integral_constant<bool, fewest <= 9 && 9 <= most>());
    case 10: return placeif<10>(place, std::integral_constant<bool, fewest <= 10 && 10 <= most>());
    case 11: return placeif<11>(place, std::integral_constant<bool, fewest <= 11 && 11 <= most>());
    case 12: return placeif<12>(place, std::integral_constant<bool, fewest <= 12 && 12 <= most>());
    case 13: return placeif<13>(place, std::integral_constant<bool, fewest <= 13 && 13 <= most>());
    case 14: return placeif<14>(place, std::integral_constant<bool, fewest <= 14 && 14 <= most>());
    case 15: return placeif<15>(place, std::integral_constant<bool, fewest <= 15 && 15 <= most>());
    case 16: return placeif<16>(place, std::integral_constant<bool, fewest <= 16 && 16 <= most>());
    case 17: return placeif<17>(place, std::integral_constant<bool, fewest <= 17 && 17 <= most>());
    }
    return false;
}

// Entry J of N to the place that the count of the keys before it names:
// the smaller ones and the equal ones before it.
template <int N, int J>
static inline void placebyrank(const Index *key, const double *value, Index *ir, double *pr)
{
    Index rank = 0;
    for (int k = 0; k < N; k++) rank += (key[k] < key[J]) | ((key[k] == key[J]) & (k < J));
    ir[rank] = key[J];
    pr[rank] = value[J];
}

template <int N, int... J>
static inline void placeeach(const Index *key, const double *value, Index *ir, double *pr,
                             std::integer_sequence<int, J...>)
{
    int placed[] = {(placebyrank<N, J>(key, value, ir, pr), 0)...};
    (void)placed;
}

// Writes N entries, N <= rankedcolumn, to the places that their ranks name:
// the stable sort, without a branch that depends on the data. Each entry's
// index is a constant, so that the test of which keys come before it folds
// away however many entries there are (in a loop over the entries, which
// the compiler unrolled up to 7, a column of 8 took 815 instructions, one of
// 7 285, under callgrind).
template <int N>
static inline void placeranked(const Index *key, const double *value, Index *ir, double *pr)
{
    placeeach<N>(key, value, ir, pr, std::make_integer_sequence<int, N>());
}

// The same for N distinct keys, N <= rankedcolumn: the count of the smaller
// keys alone, half the comparisons.
template <int N>
static inline void placedistinct(const Index *key, const double *value, Index *ir, double *pr)
{
    for (int j = 0; j < N; j++) {
        Index rank = 0;
        for (int k = 0; k < N; k++) rank += key[k] < key[j];
        ir[rank] = key[j];
        pr[rank] = value[j];
    }
}

// Sorts a column's N entries (ir and pr) in place by rank, from a copy on the
// stack: in the stable order (placeranked), or, for keys known distinct, by
// the count of the smaller ones (placedistinct).
template <int N, bool distinct>
static inline void placeinplace(Index *ir, double *pr)
{
    Index key[N];
    double value[N];
    memcpy(key, ir, N * sizeof(Index));
    memcpy(value, pr, N * sizeof(double));
    if (distinct) placedistinct<N>(key, value, ir, pr);
    else placeranked<N>(key, value, ir, pr);
}

// Turns n entries sorted by key into one entry a row, in place, the row of a
// key being rowof(key): the values of one row are added in key order, the
// first stored unchanged and each later one as value + running value.
// Returns the rows.
template <class RowOf>
static inline Index sumby(Index *key, double *value, Index n, RowOf rowof)
{
    Index placed = 0;
    for (Index e = 0; e < n; e++) {
        Index row = rowof(key[e]);
        if (placed && key[placed - 1] == row) {
            value[placed - 1] = value[e] + value[placed - 1];
        } else {
            key[placed] = row;
            value[placed++] = value[e];
        }
    }
    return placed;
}

// Keys row * minor + order.
static inline Index sumrows(Index *key, double *value, Index n, const Divider &byminor)
{
    return sumby(key, value, n, [&](Index k) { return quotient(byminor, k); });
}

// Keys that are rows.
static inline Index sumequal(Index *key, double *value, Index n)
{
    return sumby(key, value, n, [](Index k) { return k; });
}

#endif
