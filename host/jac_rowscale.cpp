// C = jac_rowscale(v, J): the derivative matrix of v .* x, where J is that of x.
#include <inttypes.h>

#include "host/gateway.h"
#include "host/inputs.h"
#include "kernels/kernels.h"

// J has one row (x is a scalar: every present element of v meets each of
// its entries) or one row for each element of v.
static bool capacity(const ConstVector &v, const CscMatrix &J, Index &cap)
{
    if (J.m != 1 && J.m != v.m)
        return refuse("shape", "J has %" PRIu64 " rows; expected 1 or the %" PRIu64 " rows of v.", J.m, v.m);
    cap = J.jc[J.n];
    return J.m != 1 || checkedproduct(presentcount(v), cap, maxentries,
                                      "the output's entries (present elements of v times entries of J)", cap);
}

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    nameplugin("jac_rowscale");
    ConstVector v;
    CscMatrix J;
    Index cap = 0;
    if (!needtwoinputs(nrhs, "C = jac_rowscale(v, J)") || !getvector(prhs[0], "v", true, v) ||
        !getsparse(prhs[1], "J", J) || !capacity(v, J, cap))
        return;
    CscMatrix C = createoutput(plhs, v.m, J.n, cap);
    scalerows(v, J, C, hostmemory(plhs[0]));
    trimoutput(plhs[0], C);
}
