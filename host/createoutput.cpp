#include <inttypes.h>

#include "host/gateway.h"

CscMatrix createoutput(mxArray *plhs[], Index m, Index n, Index nzmax)
{
    CscMatrix c = {m, n, nzmax, nullptr, nullptr, nullptr};
    if (m > maxhostindex || n >= maxhostindex || nzmax > maxentries) {
        refuse("size", "an output of %" PRIu64 " by %" PRIu64 " with room for %" PRIu64
               " entries is more than the host can hold.", m, n, nzmax);
        return c;
    }
    mxArray *out = mxCreateSparse_730(m, n, nzmax, mxREAL);
    plhs[0] = out;  // the host owns it from here on, even if an error follows
    c.ir = mxGetIr_730(out);
    c.jc = mxGetJc_730(out);
    c.pr = mxGetPr(out);
    return c;
}
