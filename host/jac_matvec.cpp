// C = jac_matvec(J, x): the derivative matrix of A*x, where J is that of the
// b-by-M1 matrix A and x a constant column.
#include <inttypes.h>

#include "host/checkargs.h"
#include "host/gateway.h"
#include "kernels/kernels.h"

extern const char pluginname[] = "jac_matvec";

// A logical x is an index set: the host-side type subsets instead.
static const char indicatormessage[] =
    "Tangorix does not support matrix-(indicator-valued vector) multiplication. Use Subsetting instead of multiplication.";

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (!needtwoinputs(nrhs, "C = jac_matvec(J, x)")) return;
    const mxArray *ja = prhs[0], *xa = prhs[1];
    if (!needsparse(ja, "J")) return;
    Index m0 = mxGetM(ja), n = mxGetN(ja);
    CscMatrix J = cscview(ja, m0, n);
    Index nnz = J.jc[n];
    if (mxIsLogical(xa)) {
        raiseerror(indicatormessage);
        return;
    }
    if (!needcolumn(xa, "x", false)) return;
    Index m1 = mxGetM(xa);
    if (m1 == 0 || m0 % m1 != 0) {  // J's rows must be whole columns of A
        refuse("shape", "the row count %" PRIu64 " of J is not a multiple of the %" PRIu64 " rows of x.", m0, m1);
        return;
    }
    if (m1 > maxentries) {  // only an x of no use with an empty J gets here
        refuse("size", "x has %" PRIu64 " rows, more than its position map can hold.", m1);
        return;
    }
    const double *x = mxGetPr(xa);
    CscMatrix C = createoutput(plhs, m0 / m1, n, nnz);
    Memory memory = hostmemory(plhs[0]);
    if (mxIsSparse(xa)) {
        const Index *xir = mxGetIr_730(xa), *xjc = mxGetJc_730(xa);
        int64_t *map = static_cast<int64_t *>(hostmalloc(m1 * sizeof(int64_t)));
        positionmap(map, m1, xir, xjc[1]);
        matvecjac(J, C.m, x, map, C, memory);
        mxFree(map);
    } else {
        matvecjac(J, C.m, x, nullptr, C, memory);
    }
    shrinktofit(plhs[0], C);
}
