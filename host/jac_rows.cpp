// C = jac_rows(J, p): J(p, :), the derivative matrix of X(p) where J is that
// of X; a p of 0 gives a row of no entries.
#include <inttypes.h>

#include "host/gateway.h"
#include "host/inputs.h"
#include "kernels/gatherrows.h"

// Every element of p names a row of J, 1 to J.m, or none, 0: a whole number.
static void checkrows(const double *p, Index np, Index m)
{
    for (Index k = 0; k < np; k++) {
        double x = p[k];
        Index row = x >= 0.0 && x < 18446744073709551616.0 ? static_cast<Index>(x) : 0;  // NaN fails the test
        if (!(x >= 0.0 && x < 18446744073709551616.0) || static_cast<double>(row) != x || row > m)
            refuse("value", "p(%" PRIu64 ") = %s is not a row of J: expected a whole number from 0 to %" PRIu64 ".",
                   k + 1, spellnumber(x).text, m);
    }
}

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    nameplugin("jac_rows");
    needtwoinputs(nrhs, "C = jac_rows(J, p)");
    CscMatrix J = getsparse(prhs[0], "J");
    Index np;
    const double *p = getfulldouble(prhs[1], "p", np);
    checkrows(p, np, J.m);
    // Made empty and grown once to the count the kernel finds first.
    CscMatrix C = createoutput(plhs, np, J.n, 0);
    if (!gatherrows(J, p, np, C, hostmemory(plhs[0]), callparallel(columnwork(J.jc[J.n] + np, J.n)))) malformed("J");
}
