// C = jac_matvec(J, x): the derivative matrix of A*x, where J is that of the
// b-by-M1 matrix A and x a constant column.
#include <inttypes.h>

#include "host/gateway.h"
#include "host/inputs.h"
#include "kernels/kernels.h"

// A logical x is an index set: the host-side type subsets instead.
static const char indicatormessage[] =
    "Tangorix does not support matrix-(indicator-valued vector) multiplication. Use Subsetting instead of multiplication.";

// J's rows are whole columns of A, one block of b rows for each element of x.
static Index blockrows(const CscMatrix &J, const ConstVector &x)
{
    if (x.m == 0 || J.m % x.m != 0)
        refuse("shape", "the row count %" PRIu64 " of J is not a multiple of the %" PRIu64 " rows of x.", J.m, x.m);
    return J.m / x.m;
}

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    nameplugin("jac_matvec");
    needtwoinputs(nrhs, "C = jac_matvec(J, x)");
    CscMatrix J = getsparse(prhs[0], "J");
    if (mxIsLogical(prhs[1])) raiseerror(indicatormessage);
    ConstVector x = getvector(prhs[1], "x", false);
    CscMatrix C = createoutput(plhs, blockrows(J, x), J.n, J.jc[J.n]);
    if (!matvecjac(J, x, C, hostmemory(plhs[0]), callparallel(J.jc[J.n]))) malformed(x.sparse ? "J or x" : "J");
    trimoutput(plhs[0], C);
}
