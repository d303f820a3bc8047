// What the kernels share for the entries of one output column, whose rows
// end strictly ascending: swapping two entries, finding and inserting a row's
// place, placing a short column by rank, summing the entries of one row.
#ifndef JAC_COLUMN_H
#define JAC_COLUMN_H

#include <string.h>

#include <algorithm>
#include <type_traits>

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

// Calls place(std::integral_constant<int, N>()) for a column of N entries,
// 1 <= N <= shortcolumn, and returns true; false for any other length.
template <class Place>
static inline bool placeshort(Index len, Place &&place)
{
    switch (len) {
    case 1: place(std::integral_constant<int, 1>()); return true;
    case 2: place(std::integral_constant<int, 2>()); return true;
    case 3: place(std::integral_constant<int, 3>()); return true;
    case 4: place(std::integral_constant<int, 4>()); return true;
    case 5: place(std::integral_constant<int, 5>()); return true;
    case 6: place(std::integral_constant<int, 6>()); return true;
    case 7: place(std::integral_constant<int, 7>()); return true;
    case 8: place(std::integral_constant<int, 8>()); return true;
    }
    return false;
}

// Writes N entries, N <= shortcolumn, to the places that the count of the
// keys before each names: the stable sort, without a branch that depends on
// the data.
template <int N>
static inline void placeranked(const Index *key, const double *value, Index *ir, double *pr)
{
    for (int j = 0; j < N; j++) {
        Index rank = 0;
        for (int k = 0; k < N; k++) rank += (key[k] < key[j]) | ((key[k] == key[j]) & (k < j));
        ir[rank] = key[j];
        pr[rank] = value[j];
    }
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
