// The sum of two derivative matrices of one size, each optionally scaled by
// rows: the kernel of jac_sum.
#ifndef JAC_SUMMATRICES_H
#define JAC_SUMMATRICES_H

#include "kernels/kernels.h"

// C = diag(a) * A + diag(b) * B, or A + B where a and b are NULL, A and B of
// one size and a and b (when given) constant vectors of A.m rows or of one
// element, which scales every row (a * A for a scalar a). The output's
// pattern is the union of the entries that take part, whatever they sum to:
// every stored entry of an unscaled matrix, and of a scaled one those in the
// rows whose element of the scale takes part by presentcount's rule. A scaled
// entry is the product of the element's factor and the entry, as scalerows
// forms it; where both take part, A's term plus B's. A sparse scale is spread
// over A.m rows of scratch from memory (9 bytes a row) where that pays as a
// position map does (mappays), and searched elsewhere.
//
// Counts the entries of each range of columns first, checking each column,
// grows C (created with any capacity) once to the count, then fills each
// column, writing its end to C.jc: the output holds exactly its count,
// nothing to trim. Where every row takes part in both (no scale, scales of
// one element, or full scales none of whose elements is zero, looked for
// where a scale's rows are no more than the entries of A and B), a column
// is the union of A's rows and B's, counted and filled with no test of the
// scales an entry; where A and B share one pattern over a range, the fill
// copies A's rows and adds the values in one pass. Where every row of one
// takes part and none of the other (a scale of one element that does not
// take part: c * A as C = jac_sum(A, A, c, 0)), the fill copies that one's
// rows and scales its values in one pass, the other's rows only checked
// (not at all where they are the same array).
// Both passes share their ranges among the threads parallel allows for the
// larger of the entries and the columns of A and B (columnwork; A's entries
// alone where A is scaled alone and B is the same arrays), cut by the
// columns' entries in A and B together. False on a column start that
// decreases, a row at or past A.m, or rows that do not ascend strictly in a
// column of A or B (the merge leans on their order), or of a sparse scale.
//
// With a gather pa (pb), the sum reads A(p, :) (B(p, :)) in A's place (B's):
// np rows, row k being A's row p[k] (1-based; 0 a row of no entries), p as
// gatherrows takes it; the gathered row counts (np, or A.m and B.m where
// not gathered) are one, the output's rows; the scales have that many rows
// or one. The result is, bit for bit, the sum of the gathered matrices, and
// A's and B's rows are checked as without a gather. Where p's nonzero
// elements ascend strictly (a slice, any X(i, :)), each gathered column is
// the matrix's own, its rows read through a map of the matrix's rows to the
// gathered ones (scratch of 8 bytes a row, made once for both where both
// gather the same rows of one size). Where every row of both takes part (or
// every row of A and none of B), a column of up to 64 entries is laid down
// on the stack with its gathered rows and summed as the union's loops sum
// it; otherwise the two are merged row by row. Any other gather is made
// first, in scratch, by gatherrows. Where B takes
// no part and is A, gathered by the same p, it is read once.
struct RowGather {
    const double *p;
    Index np;
};
bool summatrices(const CscMatrix &A, const CscMatrix &B, const ConstVector *a, const ConstVector *b, CscMatrix &C,
                 const Memory &memory, const Parallel &parallel, const RowGather *pa = nullptr,
                 const RowGather *pb = nullptr);

#endif
