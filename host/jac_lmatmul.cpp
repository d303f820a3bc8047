// C = jac_lmatmul(A, J): the derivative matrix of A*X for a constant sparse A,
// where J is that of X with X's elements listed row by row.
#include <inttypes.h>

#include "host/checkargs.h"
#include "host/gateway.h"
#include "kernels/kernels.h"

extern const char pluginname[] = "jac_lmatmul";

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (!needtwoinputs(nrhs, "C = jac_lmatmul(A, J)")) return;
    const mxArray *aa = prhs[0], *ja = prhs[1];
    if (!needsparse(aa, "A") || !needsparse(ja, "J")) return;
    Index na = mxGetN(aa), ma = mxGetM(aa);
    CscMatrix A = cscview(aa, ma, na);
    Index nj = mxGetN(ja), mj = mxGetM(ja);
    CscMatrix J = cscview(ja, mj, nj);
    if (na == 0 || mj % na != 0) {  // J's rows must be whole rows of X
        refuse("shape", "the row count %" PRIu64 " of J is not a multiple of the %" PRIu64 " columns of A.", mj, na);
        return;
    }
    Index nx = mj / na, rows;
    if (!checkedproduct(nx, ma, maxhostindex, "the output's rows (columns of X times rows of A)", rows)) return;
    CscMatrix C = createoutput(plhs, rows, nj, J.jc[nj] + 1);
    C.jc[0] = 0;
    if (nj == 0) return;
    lmatmuljac(A, J, nx, C, hostmemory(plhs[0]));
    shrinktofit(plhs[0], C);
}
