#include "core/cscmatrix.h"

void shrinktofit(mxArray *out, const CscMatrix &c)
{
    Index count = c.jc[c.n];
    if (count == 0) return;  // keep the blocks and capacity of creation
    Index *ir = static_cast<Index *>(mxRealloc(c.ir, count * sizeof(Index)));
    double *pr = static_cast<double *>(mxRealloc(c.pr, count * sizeof(double)));
    mxSetIr_730(out, ir);
    mxSetPr(out, pr);
    mxSetNzmax_730(out, count);
}
