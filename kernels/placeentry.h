// Placing an entry in an output column whose rows ascend strictly: find the
// first placed row not below the new one, then add to it or insert before it.
#ifndef JAC_PLACEENTRY_H
#define JAC_PLACEENTRY_H

#include <string.h>

#include "core/cscmatrix.h"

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

#endif
