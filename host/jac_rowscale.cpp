// C = jac_rowscale(v, J): the derivative matrix of v .* x, where J is that of x.
#include "host/gateway.h"
#include "kernels/kernels.h"

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    const mxArray *va = prhs[0], *ja = prhs[1];
    ScaleVector v;
    v.m = mxGetM(va);
    Index n = mxGetN(ja);
    CscMatrix J = cscview(ja, 0, n);
    Index nnz = J.jc[n];
    J.m = mxGetM(ja);
    CscMatrix C = createoutput(plhs, v.m, n, J.m == 1 ? v.m * nnz : nnz);
    v.logical = mxIsLogical(va);
    v.x = v.logical ? static_cast<const void *>(mxGetLogicals(va)) : mxGetPr(va);
    v.sparse = mxIsSparse(va);
    v.ir = v.sparse ? mxGetIr_730(va) : nullptr;
    v.jc = v.sparse ? mxGetJc_730(va) : nullptr;
    scalerows(v, J, C);
    shrinktofit(plhs[0], C);
}
