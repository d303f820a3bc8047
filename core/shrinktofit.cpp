#include "core/cscview.h"
#include "host/gateway.h"

void shrinktofit(mxArray *out, CscMatrix &c)
{
    Index count = c.jc[c.n];
    if (count == 0) return;  // keep the blocks and capacity of creation
    resizeoutput(out, c, count);
}
