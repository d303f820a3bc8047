// The host operations of the plug-ins supplied on top of GNU Octave's MEX
// interface. Operations whose names Octave shares are Octave's own; this file
// gives the 64-bit-index (_730) names and the call of a host function by name.
#include <stdint.h>

#include <mex.h>

static_assert(sizeof(mwIndex) == 8 && sizeof(mwSize) == 8,
              "the plug-ins need an Octave built with 64-bit indices (--enable-64)");

extern "C" {

uint64_t *mxGetJc_730(const mxArray *a) { return reinterpret_cast<uint64_t *>(mxGetJc(a)); }

uint64_t *mxGetIr_730(const mxArray *a) { return reinterpret_cast<uint64_t *>(mxGetIr(a)); }

mxArray *mxCreateSparse_730(uint64_t m, uint64_t n, uint64_t nzmax, int flag)
{
    return mxCreateSparse(static_cast<mwSize>(m), static_cast<mwSize>(n), static_cast<mwSize>(nzmax),
                          static_cast<mxComplexity>(flag));
}

void mxSetIr_730(mxArray *a, uint64_t *ir) { mxSetIr(a, reinterpret_cast<mwIndex *>(ir)); }

void mxSetNzmax_730(mxArray *a, uint64_t nzmax) { mxSetNzmax(a, static_cast<mwSize>(nzmax)); }

// Octave's "error" unwinds out of mexCallMATLAB back to the caller of the
// plug-in, as the host's does.
int mexCallMATLABWithObject(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[], const char *name)
{
    return mexCallMATLAB(nlhs, plhs, nrhs, prhs, name);
}
}
