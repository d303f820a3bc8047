// C = jac_floor(a, b, m, n, count): what any plug-in pays in the host and
// nothing more. It asks for the arrays of its first two inputs as a plug-in
// does and returns an m-by-n sparse output holding count entries (the first
// rows of each column, all zero), so that the host's handling of inputs and
// outputs can be timed on its own.
#include "host/gateway.h"

static void touch(const mxArray *a)
{
    if (mxIsSparse(a)) {
        mxGetIr_730(a);
        mxGetJc_730(a);
    }
    if (mxIsDouble(a)) mxGetPr(a);
}

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int, const mxArray *prhs[])
{
    nameplugin("jac_floor");
    touch(prhs[0]);
    touch(prhs[1]);
    Index m = static_cast<Index>(mxGetScalar(prhs[2])), n = static_cast<Index>(mxGetScalar(prhs[3]));
    Index count = static_cast<Index>(mxGetScalar(prhs[4]));
    CscMatrix C = createoutput(plhs, m, n, count);
    Index per = n ? (count + n - 1) / n : 0, t = 0;
    for (Index j = 0; j < n; j++) {
        C.jc[j] = t;
        for (Index r = 0; r < per && r < m && t < count; r++) {
            C.ir[t] = r;
            C.pr[t++] = 0.0;
        }
    }
    C.jc[n] = t;
}
