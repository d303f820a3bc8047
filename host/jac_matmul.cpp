// C = jac_matmul(A, J): the derivative matrix of A*X for a constant sparse A,
// where J is that of X with X's elements listed column by column.
#include <inttypes.h>

#include "host/gateway.h"
#include "host/inputs.h"
#include "kernels/blockproduct.h"

// J's rows are whole columns of X, Na rows each; the output has a block of Ma
// rows for each column of X.
static Index outputrows(const CscMatrix &A, const CscMatrix &J)
{
    if (A.n == 0 || J.m % A.n != 0)
        refuse("shape", "the row count %" PRIu64 " of J is not a multiple of the %" PRIu64 " columns of A.", J.m, A.n);
    return checkedproduct(J.m / A.n, A.m, maxhostindex, "the output's rows (columns of X times rows of A)");
}

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    nameplugin("jac_matmul");
    needtwoinputs(nrhs, "C = jac_matmul(A, J)");
    CscMatrix A = getsparse(prhs[0], "A"), J = getsparse(prhs[1], "J");
    Index rows = outputrows(A, J);
    // The kernel grows the output once, to the call's products.
    CscMatrix C = createoutput(plhs, rows, J.n, 1);
    if (!matmuljac(A, J, C, hostmemory(plhs[0]), callparallel(blockproductwork(J, A.jc[A.n], A.n)))) malformed("A or J");
    trimoutput(plhs[0], C);
}
