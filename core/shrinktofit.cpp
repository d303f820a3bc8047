#include "core/cscview.h"

bool shrinktofit(mxArray *out, CscMatrix &c)
{
    Index count = c.jc[c.n];
    if (count == 0) return true;  // keep the blocks and capacity of creation
    return resizeoutput(out, c, count);
}
