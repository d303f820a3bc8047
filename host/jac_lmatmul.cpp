// C = jac_lmatmul(A, J): the derivative matrix of A*X for a constant sparse A,
// where J is that of X with X's elements listed row by row.
#include "host/gateway.h"
#include "kernels/kernels.h"

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    const mxArray *aa = prhs[0], *ja = prhs[1];
    Index na = mxGetN(aa), ma = mxGetM(aa);
    CscMatrix A = cscview(aa, ma, na);
    Index nj = mxGetN(ja), mj = mxGetM(ja);
    CscMatrix J = cscview(ja, mj, nj);
    Index nx = mj / na;
    CscMatrix C = createoutput(plhs, nx * ma, nj, J.jc[nj] + 1);
    C.jc[0] = 0;
    if (nj == 0) return;
    lmatmuljac(A, J, nx, C);
    shrinktofit(plhs[0], C);
}
