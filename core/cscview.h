// Where a CscMatrix meets a host array: the view of an input, and the trim
// that ends the filling of an output.
#ifndef JAC_CSCVIEW_H
#define JAC_CSCVIEW_H

#include "core/cscmatrix.h"
#include "hostapi/mexapi.h"

// View of a host sparse double array whose sizes the caller has asked for
// already; asks for ir, jc, pr.
CscMatrix cscview(const mxArray *a, Index m, Index n);

// Trims the output's ir and pr to its count, installing each new block at
// once, and records the count as its capacity; an output without entries
// keeps what it was created with. False where the host gives no block.
bool shrinktofit(mxArray *out, CscMatrix &c);

// Moves the output's ir and pr to blocks of cap entries, contents kept, and
// installs each one and then the capacity as soon as it exists, so that the
// output never records a freed block. False, with the output still whole,
// where the host gives no block or cap entries would not fit in memory.
bool resizeoutput(mxArray *out, CscMatrix &c, Index cap);

#endif
