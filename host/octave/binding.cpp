// The host operations of the plug-ins supplied on top of GNU Octave's MEX
// interface. Operations whose names Octave shares are Octave's own; this file
// gives the 64-bit-index (_730) names, the call of a host function by name,
// and the way an Octave plug-in creates its output and takes scratch. Our
// declarations of these (hostapi/mexapi.h, host/binding.h) are included in
// the mode for a binding on mex.h, so that each definition is checked
// against them; an mxArray_tag pointer is Octave's mxArray, a void pointer.
#include <stdint.h>

#include <mex.h>

#define JAC_HOST_OPERATIONS_GIVEN
#include "host/binding.h"

static_assert(sizeof(mwIndex) == 8 && sizeof(mwSize) == 8,
              "the plug-ins need an Octave built with 64-bit indices (--enable-64)");

extern "C" {

uint64_t *mxGetJc_730(const mxArray_tag *a) { return reinterpret_cast<uint64_t *>(mxGetJc(a)); }

uint64_t *mxGetIr_730(const mxArray_tag *a) { return reinterpret_cast<uint64_t *>(mxGetIr(a)); }

void mxSetIr_730(mxArray_tag *a, uint64_t *ir) { mxSetIr(a, reinterpret_cast<mwIndex *>(ir)); }

void mxSetNzmax_730(mxArray_tag *a, uint64_t nzmax) { mxSetNzmax(a, static_cast<mwSize>(nzmax)); }

// Octave's "error" unwinds out of mexCallMATLAB back to the caller of the
// plug-in, as the host's does.
int mexCallMATLABWithObject(int nlhs, mxArray_tag *plhs[], int nrhs, mxArray_tag *prhs[], const char *name)
{
    return mexCallMATLAB(nlhs, reinterpret_cast<mxArray **>(plhs), nrhs, reinterpret_cast<mxArray **>(prhs), name);
}

// Octave's mxCreateSparse and mxMalloc raise an error of their own when they
// cannot allocate, and mxCreateSparse keeps whatever block it did get for
// good; only mxRealloc of a live block gives NULL and keeps the old one. So
// the output is created with the least capacity and grown to its own, each
// block installed as soon as it exists, and scratch is a small block grown.
// Either gives NULL, having freed what it took, where memory runs out. The
// grown blocks are not zero-filled.
mxArray_tag *trycreatesparse(uint64_t m, uint64_t n, uint64_t nzmax)
{
    mxArray *a = mxCreateSparse(static_cast<mwSize>(m), static_cast<mwSize>(n), 0, mxREAL);  // capacity 1
    if (nzmax <= 1) return static_cast<mxArray_tag *>(a);
    void *ir = mxRealloc(mxGetIr(a), nzmax * sizeof(mwIndex));
    if (ir) mxSetIr(a, static_cast<mwIndex *>(ir));
    void *pr = ir ? mxRealloc(mxGetPr(a), nzmax * sizeof(double)) : nullptr;
    if (!pr) {
        mxDestroyArray(a);  // frees the blocks it records
        return nullptr;
    }
    mxSetPr(a, static_cast<double *>(pr));
    mxSetNzmax(a, static_cast<mwSize>(nzmax));
    return static_cast<mxArray_tag *>(a);
}

bool exactoutputs(void) { return false; }  // Octave copies a MEX file's output anyway

// Octave takes Ctrl-C in a MEX file once it returns.
bool (*const interruptquery)(void) = nullptr;
void endifinterrupted(void) {}

void *trymalloc(size_t bytes)
{
    void *small = mxMalloc(sizeof(double));
    void *block = mxRealloc(small, bytes ? bytes : 1);
    if (!block) mxFree(small);
    return block;
}
}
