// C = jac_sum(J1, J2): J1 + J2; C = jac_sum(J1, J2, a, b): diag(a) * J1 +
// diag(b) * J2, the product rule of an element-wise product.
#include <inttypes.h>

#include "host/gateway.h"
#include "host/inputs.h"
#include "kernels/summatrices.h"

static const char usage[] = "C = jac_sum(J1, J2) or C = jac_sum(J1, J2, a, b)";

static void needsize(const CscMatrix &J1, const CscMatrix &J2)
{
    if (J1.m != J2.m || J1.n != J2.n)
        refuse("shape", "J1 is %" PRIu64 " by %" PRIu64 " and J2 %" PRIu64 " by %" PRIu64 "; expected one size.", J1.m,
               J1.n, J2.m, J2.n);
}

// A scale has one element for each row of the J it scales, or one for all.
static ConstVector getscale(const mxArray *a, const char *name, Index m)
{
    ConstVector v = getvector(a, name, true);
    if (v.m != m && v.m != 1)
        refuse("shape", "%s has %" PRIu64 " rows; expected 1 or the %" PRIu64 " rows of J1.", name, v.m, m);
    return v;
}

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    nameplugin("jac_sum");
    if (nrhs != 2 && nrhs != 4) refuse("nargin", "expected 2 or 4 inputs, %s; got %d.", usage, nrhs);
    CscMatrix J1 = getsparse(prhs[0], "J1"), J2 = getsparse(prhs[1], "J2");
    needsize(J1, J2);
    ConstVector a, b;
    bool scaled = nrhs == 4;
    if (scaled) {
        a = getscale(prhs[2], "a", J1.m);
        b = getscale(prhs[3], "b", J1.m);
    }
    Index work;  // the entries read, which bound the output's
    if (addwraps(J1.jc[J1.n], J2.jc[J2.n], &work) || work > maxentries)
        refuse("size", "J1 and J2 hold more entries together than the host can hold.");
    CscMatrix C = createoutput(plhs, J1.m, J1.n, 1);  // grown once, to the count
    Parallel parallel = callparallel(columnwork(work, J1.n));
    if (!summatrices(J1, J2, scaled ? &a : nullptr, scaled ? &b : nullptr, C, hostmemory(plhs[0]), parallel))
        malformed(scaled && (a.sparse || b.sparse) ? "J1, J2, a or b" : "J1 or J2");
    trimoutput(plhs[0], C);
}
