#include "core/cscview.h"

CscMatrix cscview(const mxArray *a, Index m, Index n)
{
    CscMatrix c;
    c.m = m;
    c.n = n;
    c.nzmax = 0;  // an input's capacity is never read
    c.ir = mxGetIr_730(a);
    c.jc = mxGetJc_730(a);
    c.pr = mxGetPr(a);
    return c;
}
