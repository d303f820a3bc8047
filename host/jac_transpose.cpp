// C = jac_transpose(J, d): the derivative matrix of X.', where X is d-by-a and
// J is the derivative matrix of X.
#include <time.h>
#include <stdlib.h>

#include "host/gateway.h"
#include "kernels/kernels.h"

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    srand(static_cast<unsigned>(time(nullptr)));  // the pivots are drawn afresh each call
    const mxArray *ja = prhs[0];
    Index n = mxGetN(ja), m = mxGetM(ja);
    CscMatrix J = cscview(ja, m, n);
    Index nnz = J.jc[n];
    Index d = static_cast<Index>(mxGetScalar(prhs[1]));  // truncated toward zero
    Index a = m / d;
    CscMatrix C = createoutput(plhs, a * d, n, nnz);
    transposerows(J, d, a, C);
}
