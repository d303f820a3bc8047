#include <inttypes.h>

#include "host/gateway.h"

// MATLAB ends the call itself when it cannot allocate; Octave's mxRealloc
// (and so its scratch) gives NULL and keeps the old block, which the output
// still records.
static void *orfail(void *block, size_t bytes)
{
    if (!block) refuse("outOfMemory", "out of memory: the host could not allocate %" PRIu64 " bytes.", uint64_t(bytes));
    return block;
}

void *hostmalloc(size_t bytes) { return orfail(newscratch(bytes), bytes); }

void *hostrealloc(void *block, size_t bytes) { return orfail(mxRealloc(block, bytes), bytes); }

void resizeoutput(mxArray *out, CscMatrix &c, Index cap)
{
    if (cap > maxentries) refuse("outOfMemory", "out of memory: an output of more than %" PRIu64 " entries.", maxentries);
    c.ir = static_cast<Index *>(hostrealloc(c.ir, cap * sizeof(Index)));
    mxSetIr_730(out, c.ir);
    c.pr = static_cast<double *>(hostrealloc(c.pr, cap * sizeof(double)));
    mxSetPr(out, c.pr);
    mxSetNzmax_730(out, cap);
    c.nzmax = cap;
}

static void *take(void *, size_t bytes) { return hostmalloc(bytes); }
static void give(void *, void *block) { mxFree(block); }
static void grow(void *out, CscMatrix &c, Index cap) { resizeoutput(static_cast<mxArray *>(out), c, cap); }

Memory hostmemory(mxArray *out) { return Memory{out, take, give, grow}; }
