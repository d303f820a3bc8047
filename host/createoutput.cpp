#include "host/gateway.h"

CscMatrix createoutput(mxArray *plhs[], Index m, Index n, Index nzmax)
{
    mxArray *out = mxCreateSparse_730(m, n, nzmax, mxREAL);
    plhs[0] = out;  // the host owns it from here on, even if an error follows
    CscMatrix c;
    c.m = m;
    c.n = n;
    c.nzmax = nzmax;
    c.ir = mxGetIr_730(out);
    c.jc = mxGetJc_730(out);
    c.pr = mxGetPr(out);
    return c;
}
