#include "core/cscview.h"

// MATLAB ends the call itself when it cannot allocate; Octave's mxRealloc
// gives NULL and keeps the old block, which the output still records.
bool resizeoutput(mxArray *out, CscMatrix &c, Index cap)
{
    if (cap > maxentries) return false;
    Index *ir = static_cast<Index *>(mxRealloc(c.ir, cap * sizeof(Index)));
    if (!ir) return false;
    mxSetIr_730(out, c.ir = ir);
    double *pr = static_cast<double *>(mxRealloc(c.pr, cap * sizeof(double)));
    if (!pr) return false;
    mxSetPr(out, c.pr = pr);
    mxSetNzmax_730(out, c.nzmax = cap);
    return true;
}
