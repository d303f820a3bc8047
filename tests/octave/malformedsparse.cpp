// S = malformedsparse(m, n, jc, ir, pr): a sparse double matrix with exactly
// the column starts, rows and values given, whatever the storage rules say,
// as another MEX file may hand one over. For tests only.
#include <string.h>

#include <mex.h>

void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (nrhs != 5) mexErrMsgIdAndTxt("malformedsparse:nargin", "S = malformedsparse(m, n, jc, ir, pr)");
    mwSize m = static_cast<mwSize>(mxGetScalar(prhs[0])), n = static_cast<mwSize>(mxGetScalar(prhs[1]));
    mwSize nnz = static_cast<mwSize>(mxGetNumberOfElements(prhs[3]));
    if (static_cast<mwSize>(mxGetNumberOfElements(prhs[2])) != n + 1 ||
        static_cast<mwSize>(mxGetNumberOfElements(prhs[4])) != nnz)
        mexErrMsgIdAndTxt("malformedsparse:shape", "jc needs n + 1 elements, pr as many as ir");
    plhs[0] = mxCreateSparse(m, n, nnz ? nnz : 1, mxREAL);
    const double *jc = mxGetPr(prhs[2]), *ir = mxGetPr(prhs[3]), *pr = mxGetPr(prhs[4]);
    for (mwSize j = 0; j <= n; j++) mxGetJc(plhs[0])[j] = static_cast<mwIndex>(jc[j]);
    for (mwSize p = 0; p < nnz; p++) mxGetIr(plhs[0])[p] = static_cast<mwIndex>(ir[p]);
    if (nnz) memcpy(mxGetPr(plhs[0]), pr, nnz * sizeof(double));
}
