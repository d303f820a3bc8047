// Where a CscMatrix meets a host array: the view of an input, and the trim
// that ends the filling of an output.
#ifndef JAC_CSCVIEW_H
#define JAC_CSCVIEW_H

#include "core/cscmatrix.h"
#include "host/mexapi.h"

// View of a host sparse double array whose sizes the caller has asked for
// already; asks for ir, jc, pr.
CscMatrix cscview(const mxArray *a, Index m, Index n);

// Trims the output's ir and pr to its count, installing each new block at
// once, and records the count as its capacity; an output without entries
// keeps what it was created with.
void shrinktofit(mxArray *out, CscMatrix &c);

#endif
