/*
 * Creates a call's sparse output and hands it to the host before the kernel fills it, refusing
 * sizes past the host's limits first.
 */
#include <inttypes.h>

#include "host/gateway.h"

CscMatrix createoutput(mxArray *plhs[], Index m, Index n, Index nzmax)
{
    // n must stay below the limit, because the matrix has n + 1 column starts.
    if (m > maxhostindex || n >= maxhostindex || nzmax > maxentries)
        refuse("size", "an output of %" PRIu64 " by %" PRIu64 " with room for %" PRIu64
               " entries is more than the host can hold.", m, n, nzmax);
    mxArray *out = trycreatesparse(m, n, nzmax);
    if (!out)
        refuse("outOfMemory", "out of memory: the host could not create an output of %" PRIu64 " by %" PRIu64
               " with room for %" PRIu64 " entries.", m, n, nzmax);
    plhs[0] = out;  // the host owns it from here on, even if an error follows
    CscMatrix c = cscview(out, m, n);
    c.nzmax = nzmax;
    return c;
}
