// The derivatives of A*X and X*B for a matrix value X whose derivative matrix
// J lists X's elements column by column, without putting J in another order:
// each row of J meets one column of a sparse factor S (A itself, or B's rows
// as the columns of B.') and each stored entry of that column gives one
// product in a block of output rows.
#ifndef JAC_BLOCKPRODUCT_H
#define JAC_BLOCKPRODUCT_H

#include "kernels/kernels.h"

// The derivative of A*X for an Na-by-q X, Na = A.n, q = J.m / Na: C =
// kron(speye(q), A) * J. J's row w is element (w mod Na, w div Na) of X; it
// meets A's column w mod Na and lands on the rows (w div Na)*Ma + r. C.m is
// q*Ma.
//
// The derivative of X*B for an m-by-n X, n = B.m, m = J.m / n: C =
// kron(B.', speye(m)) * J. J's row w = i + m*k meets B's row k and lands on
// the rows i + m*j for each stored B(k, j), every element of a dense B
// counting as stored. C.m is m*B.n.
//
// In both, the contributions to an output entry are summed in the order they
// arise (J's entries in stored order, then the factor's entries in order),
// the first stored unchanged; every entry some pair of stored entries makes
// is kept, whatever its value; each output column ascends by row. The gateway
// has checked that J.m is the multiple of the factor's size the product needs.
// C's ir and pr grow through memory, once, to the call's total of products,
// which bounds its count (any C the gateway made will do); columns are shared
// among the threads parallel allows, those of more than stackmerge products,
// whose sort may take scratch, left to the calling thread. On more than one
// thread, where columns may sum and there are countfrom to countmost
// products, a bit for each output row paying, each column's distinct rows are
// counted first on the threads and each column fills its own span of the
// count, so that none is moved; where memory is exact, C grows once to the
// count instead. False, with no
// memory kept, on a row of J at or past J.m, a row of the factor at or past
// its row count or out of strict ascending order within its column, a column
// of either ending past its count, or where parallel's interrupt says stop.
bool matmuljac(const CscMatrix &A, const CscMatrix &J, CscMatrix &C, const Memory &memory, const Parallel &parallel);
bool rmatmuljac(const CscMatrix &J, const ConstMatrix &B, CscMatrix &C, const Memory &memory, const Parallel &parallel);

// The work of a call for choosing its threads: J's entries times the mean
// entries of the factor's columns (those of B's rows for X*B), about its
// products, found without a pass.
Index blockproductwork(const CscMatrix &J, Index factorentries, Index factorcolumns);

#endif
