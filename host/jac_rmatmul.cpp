// C = jac_rmatmul(J, B): the derivative matrix of X*B for a constant matrix B,
// where J is that of X with X's elements listed column by column.
#include <inttypes.h>

#include "host/gateway.h"
#include "host/inputs.h"
#include "kernels/blockproduct.h"

// J's rows are whole columns of X, n = size(B, 1) of them; the output has a
// block of X's rows for each column of B.
static Index outputrows(const CscMatrix &J, const ConstMatrix &B)
{
    if (B.m == 0 || J.m % B.m != 0)
        refuse("shape", "the row count %" PRIu64 " of J is not a multiple of the %" PRIu64 " rows of B.", J.m, B.m);
    return checkedproduct(J.m / B.m, B.n, maxhostindex, "the output's rows (rows of X times columns of B)");
}

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    nameplugin("jac_rmatmul");
    needtwoinputs(nrhs, "C = jac_rmatmul(J, B)");
    CscMatrix J = getsparse(prhs[0], "J");
    ConstMatrix B = getmatrix(prhs[1], "B");
    Index rows = outputrows(J, B), entries = B.sparse ? B.jc[B.n] : B.m * B.n;  // B.m*B.n: a host array's, no wrap
    // The kernel grows the output once, to the call's products.
    CscMatrix C = createoutput(plhs, rows, J.n, 1);
    if (!rmatmuljac(J, B, C, hostmemory(plhs[0]), callparallel(blockproductwork(J, entries, B.m))))
        malformed(B.sparse ? "J or B" : "J");
    trimoutput(plhs[0], C);
}
