// C = jac_transpose(J, d): the derivative matrix of X.', where X is d-by-a and
// J is the derivative matrix of X.
#include <inttypes.h>
#include <stdlib.h>
#include <time.h>

#include "host/checkargs.h"
#include "host/gateway.h"
#include "kernels/kernels.h"

extern const char pluginname[] = "jac_transpose";

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    srand(static_cast<unsigned>(time(nullptr)));  // the pivots are drawn afresh each call
    if (!needtwoinputs(nrhs, "C = jac_transpose(J, d)")) return;
    const mxArray *ja = prhs[0], *da = prhs[1];
    if (!needsparse(ja, "J") || !needscalar(da, "d")) return;
    Index n = mxGetN(ja), m = mxGetM(ja);
    CscMatrix J = cscview(ja, m, n);
    Index nnz = J.jc[n];
    double value = mxGetScalar(da);
    if (!(value >= 1.0 && value < 18446744073709551616.0)) {  // NaN fails too
        refuse("value", "d must be a finite number of at least 1; got %g.", value);
        return;
    }
    Index d = static_cast<Index>(value);  // truncated toward zero
    if (m % d != 0) {  // the rows would not be a permutation
        refuse("shape", "the row count %" PRIu64 " is not a multiple of d = %" PRIu64 ".", m, d);
        return;
    }
    Index a = m / d;
    CscMatrix C = createoutput(plhs, a * d, n, nnz);
    transposerows(J, d, a, C);
}
