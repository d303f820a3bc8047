#include "host/gateway.h"

void *hostmalloc(size_t bytes)
{
    void *block = trymalloc(bytes);
    if (!block) outofmemory(bytes);
    return block;
}

static void *take(void *, size_t bytes) { return hostmalloc(bytes); }
static void give(void *, void *block) { mxFree(block); }
static void grow(void *out, CscMatrix &c, Index cap)
{
    if (!resizeoutput(static_cast<mxArray *>(out), c, cap)) outofmemory(cap > maxentries ? SIZE_MAX : cap * sizeof(double));
}

Memory hostmemory(mxArray *out) { return Memory{out, take, give, grow}; }

void trimoutput(mxArray *out, CscMatrix &c)
{
    if (!shrinktofit(out, c)) outofmemory(c.jc[c.n] * sizeof(double));
}
