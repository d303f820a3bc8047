/*
 * Connects the kernels' memory operations to the host's allocator, bound to one output array.
 * Where the host gives no block, the call ends through outofmemory, so a kernel need not test for
 * NULL.
 */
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
    // Past maxentries the byte count could wrap, so SIZE_MAX is reported instead of the product.
    if (!resizeoutput(static_cast<mxArray *>(out), c, cap)) outofmemory(cap > maxentries ? SIZE_MAX : cap * sizeof(double));
}

// Swaps in blocks the caller has filled; they must not be c's present ones, which are freed last,
// once the array no longer points to them.
static void install(void *out, CscMatrix &c, Index *ir, double *pr, Index cap)
{
    mxArray *a = static_cast<mxArray *>(out);
    Index *oldir = c.ir;
    double *oldpr = c.pr;
    mxSetIr_730(a, c.ir = ir);
    mxSetPr(a, c.pr = pr);
    mxSetNzmax_730(a, c.nzmax = cap);
    mxFree(oldir);
    mxFree(oldpr);
}

Memory hostmemory(mxArray *out) { return Memory{out, take, give, grow, install, exactoutputs()}; }

void trimoutput(mxArray *out, CscMatrix &c)
{
    if (!shrinktofit(out, c)) outofmemory(c.jc[c.n] * sizeof(double));
}
