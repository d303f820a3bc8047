/* The host operations the plug-ins call, in the host's 64-bit-index flavour
   (array interface 7.3: the operations with the _730 suffix). Declared by us
   from what each plug-in passes and relies on; the host, the test stand-in or
   the Octave binding supplies the definitions at link time.

   What every build relies on from its host, and where it is enforced:
   - An allocation (mxCreateSparse_730, mxCreateString, mxMalloc, mxRealloc)
     either gives a block or ends the call with the host's error. MATLAB does
     so; Octave's mxRealloc gives NULL instead, so the plug-ins reallocate only
     through resizeoutput (core/), whose false the gateway turns into an error.
     Octave's creation and mxMalloc end the call with an error of their own
     and may keep what they took, so the Octave binding creates outputs and
     takes scratch by growing small blocks (trycreatesparse, trymalloc), which
     give NULL where memory runs out.
   - Every size and capacity passed to the host fits its index, which is
     signed 64-bit in Octave: at most maxhostindex. createoutput refuses any
     other before anything is created.
   - An output records only live blocks: the host frees what an output
     records when a call ends in an error, so a block that replaces an
     output's ir or pr is installed as soon as it exists (resizeoutput). */
#ifndef JAC_MEXAPI_H
#define JAC_MEXAPI_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray; /* opaque host array */
typedef uint64_t mwSize;            /* sizes and capacities */
typedef uint64_t mwIndex;           /* row indices and column starts */
typedef unsigned char mxLogical;    /* one byte, 0 or 1 */
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* The largest size, index or capacity that every host's index can hold. */
#define maxhostindex ((uint64_t)INT64_MAX)

/* queries and accessors */
mwSize mxGetM(const mxArray *a);
mwSize mxGetN(const mxArray *a);
mwIndex *mxGetJc_730(const mxArray *a);
mwIndex *mxGetIr_730(const mxArray *a);
double *mxGetPr(const mxArray *a);
mxLogical *mxGetLogicals(const mxArray *a);
bool mxIsLogical(const mxArray *a);
bool mxIsSparse(const mxArray *a);
double mxGetScalar(const mxArray *a);
bool mxIsDouble(const mxArray *a);
bool mxIsComplex(const mxArray *a);
bool mxIsNumeric(const mxArray *a);
const char *mxGetClassName(const mxArray *a);

/* creation and setters */
mxArray *mxCreateSparse_730(mwSize m, mwSize n, mwSize nzmax, mxComplexity flag);
mxArray *mxCreateString(const char *text);
void mxSetIr_730(mxArray *a, mwIndex *ir);
void mxSetPr(mxArray *a, double *pr);
void mxSetNzmax_730(mxArray *a, mwSize nzmax);

/* the host allocator */
void *mxMalloc(size_t bytes);
void *mxRealloc(void *block, size_t bytes);
void mxFree(void *block);

/* the MEX library: call a host function by name */
int mexCallMATLABWithObject(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[], const char *name);

#ifdef __cplusplus
}
#endif

#endif
