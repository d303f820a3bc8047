// C = jac_rows(J, p): J(p, :), the derivative matrix of X(p) where J is that
// of X; a p of 0 gives a row of no entries.
#include "host/gateway.h"
#include "host/inputs.h"
#include "kernels/gatherrows.h"

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    nameplugin("jac_rows");
    needtwoinputs(nrhs, "C = jac_rows(J, p)");
    CscMatrix J = getsparse(prhs[0], "J");
    Index np;
    const double *p = getrows(prhs[1], "p", "J", J.m, np);
    // Made empty and grown once to the count the kernel finds first.
    CscMatrix C = createoutput(plhs, np, J.n, 0);
    if (!gatherrows(J, p, np, C, hostmemory(plhs[0]), callparallel(columnwork(J.jc[J.n] + np, J.n)))) malformed("J");
}
