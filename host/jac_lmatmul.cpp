// C = jac_lmatmul(A, J): the derivative matrix of A*X for a constant sparse A,
// where J is that of X with X's elements listed row by row.
#include <inttypes.h>

#include "host/gateway.h"
#include "host/inputs.h"
#include "kernels/kernels.h"

// J's rows are whole rows of X, Nx of them for each column of A; the output
// has Nx*Ma rows.
static bool outputrows(const CscMatrix &A, const CscMatrix &J, Index &rows)
{
    if (A.n == 0 || J.m % A.n != 0)
        return refuse("shape", "the row count %" PRIu64 " of J is not a multiple of the %" PRIu64 " columns of A.", J.m,
                      A.n);
    return checkedproduct(J.m / A.n, A.m, maxhostindex, "the output's rows (columns of X times rows of A)", rows);
}

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    nameplugin("jac_lmatmul");
    CscMatrix A, J;
    Index rows = 0;
    if (!needtwoinputs(nrhs, "C = jac_lmatmul(A, J)") || !getsparse(prhs[0], "A", A) || !getsparse(prhs[1], "J", J) ||
        !outputrows(A, J, rows))
        return;
    Index cap = J.jc[J.n] + 1, count = 0;
    // Where a trim would be a copy, an output whose count is cheap to find is
    // made at that count: nothing grows, nothing is trimmed.
    if (exactoutputs() && lmatmulcount(A, J, J.m / A.n, rows, hostmemory(nullptr), count) && count) cap = count;
    CscMatrix C = createoutput(plhs, rows, J.n, cap);
    lmatmuljac(A, J, J.m / A.n, C, hostmemory(plhs[0]));
    trimoutput(plhs[0], C);
}
