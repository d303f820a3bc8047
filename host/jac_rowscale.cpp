// C = jac_rowscale(v, J): the derivative matrix of v .* x, where J is that of x.
#include <inttypes.h>

#include "host/gateway.h"
#include "host/inputs.h"
#include "kernels/kernels.h"

// J has one row (x is a scalar: every present element of v meets each of
// its entries) or one row for each element of v.
static Index capacity(const ConstVector &v, const CscMatrix &J)
{
    if (J.m != 1 && J.m != v.m)
        refuse("shape", "J has %" PRIu64 " rows; expected 1 or the %" PRIu64 " rows of v.", J.m, v.m);
    if (J.m != 1) return J.jc[J.n];
    return checkedproduct(presentcount(v), J.jc[J.n], maxentries,
                          "the output's entries (present elements of v times entries of J)");
}

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    nameplugin("jac_rowscale");
    needtwoinputs(nrhs, "C = jac_rowscale(v, J)");
    ConstVector v = getvector(prhs[0], "v", true);
    CscMatrix J = getsparse(prhs[1], "J");
    Index cap = capacity(v, J);  // the work: J's entries, or the broadcast's
    CscMatrix C = createoutput(plhs, v.m, J.n, cap);
    if (!scalerows(v, J, C, hostmemory(plhs[0]), callparallel(cap))) malformed(v.sparse ? "v or J" : "J");
    trimoutput(plhs[0], C);
}
