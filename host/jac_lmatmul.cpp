// C = jac_lmatmul(A, J): the derivative matrix of A*X for a constant sparse A,
// where J is that of X with X's elements listed row by row.
#include <inttypes.h>

#include "host/checkargs.h"
#include "host/gateway.h"
#include "kernels/kernels.h"

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (!haveinputs("jac_lmatmul", nrhs, "C = jac_lmatmul(A, J)")) return;
    const mxArray *aa = prhs[0], *ja = prhs[1];
    if (!isrealsparse("jac_lmatmul", aa, "A") || !isrealsparse("jac_lmatmul", ja, "J")) return;
    Index na = mxGetN(aa), ma = mxGetM(aa);
    CscMatrix A = cscview(aa, ma, na);
    Index nj = mxGetN(ja), mj = mxGetM(ja);
    CscMatrix J = cscview(ja, mj, nj);
    if (na == 0 || mj % na != 0) {  // J's rows must be whole rows of X
        refuse("jac_lmatmul: the row count %" PRIu64 " of J is not a multiple of the %" PRIu64 " columns of A.", mj,
               na);
        return;
    }
    Index nx = mj / na, rows;
    if (__builtin_mul_overflow(nx, ma, &rows)) {
        refuse("jac_lmatmul: the output's %" PRIu64 " times %" PRIu64 " rows are more than an array can have.", nx,
               ma);
        return;
    }
    CscMatrix C = createoutput(plhs, rows, nj, J.jc[nj] + 1);
    C.jc[0] = 0;
    if (nj == 0) return;
    lmatmuljac(A, J, nx, C);
    shrinktofit(plhs[0], C);
}
