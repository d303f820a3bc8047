// Placing entries in an output column whose rows ascend strictly: one at a
// time (find the first placed row not below the new one, then add to it or
// insert before it), or all at once from entries sorted by a key.
#ifndef JAC_PLACEENTRY_H
#define JAC_PLACEENTRY_H

#include <string.h>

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
    Index lo = 0, hi = len - 1;  // ir[hi] >= row
    while (lo < hi) {
        Index mid = lo + (hi - lo) / 2;
        if (ir[mid] < row) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// Inserts (row, v) at position at of a column of len entries, moving the
// entries from at onward one place up.
static inline void insertat(Index *ir, double *pr, Index len, Index at, Index row, double v)
{
    memmove(ir + at + 1, ir + at, (len - at) * sizeof(Index));
    memmove(pr + at + 1, pr + at, (len - at) * sizeof(double));
    ir[at] = row;
    pr[at] = v;
}

// Writes N entries, N <= 8 and fixed so that the loops unroll, to the places
// that the count of the keys before each names: the stable sort, without a
// branch that depends on the data.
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

// Turns n entries sorted by the key row * minor + order into one entry a row,
// in place: the values of one row are added in key order, the first stored
// unchanged and each later one as value + running value. Returns the rows.
static inline Index sumrows(Index *key, double *value, Index n, const Divider &byminor)
{
    Index placed = 0;
    for (Index e = 0; e < n; e++) {
        Index row = quotient(byminor, key[e]);
        if (placed && key[placed - 1] == row) {
            value[placed - 1] = value[e] + value[placed - 1];
        } else {
            key[placed] = row;
            value[placed++] = value[e];
        }
    }
    return placed;
}

#endif
