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

/* Every declaration spells its types out (struct mxArray_tag, uint64_t), so
   that a binding built on a host's own headers, which name their own mxArray
   and a signed mwSize, includes them too and has the compiler check each of
   its definitions against them. Such a binding defines, before including:
   - JAC_HOST_TYPES_GIVEN (the Octave-native flavour, on oct.h): the type
     names below are the host's, and every operation is declared;
   - JAC_HOST_OPERATIONS_GIVEN (the Octave MEX binding, on mex.h): so are the
     operations whose names that host shares, and only the 64-bit-index ones
     and the call by name are declared. */
struct mxArray_tag; /* opaque host array */

#if !defined(JAC_HOST_TYPES_GIVEN) && !defined(JAC_HOST_OPERATIONS_GIVEN)
typedef struct mxArray_tag mxArray;
typedef uint64_t mwSize;            /* sizes and capacities */
typedef uint64_t mwIndex;           /* row indices and column starts */
typedef unsigned char mxLogical;    /* one byte, 0 or 1 */
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* creation, in the plug-ins for MATLAB only */
struct mxArray_tag *mxCreateSparse_730(uint64_t m, uint64_t n, uint64_t nzmax, mxComplexity flag);
#endif

/* The largest size, index or capacity that every host's index can hold. */
#define maxhostindex ((uint64_t)INT64_MAX)

#if !defined(JAC_HOST_OPERATIONS_GIVEN)
/* the entry point every plug-in defines */
void mexFunction(int nlhs, struct mxArray_tag *plhs[], int nrhs, const struct mxArray_tag *prhs[]);

/* queries and accessors */
uint64_t mxGetM(const struct mxArray_tag *a);
uint64_t mxGetN(const struct mxArray_tag *a);
double *mxGetPr(const struct mxArray_tag *a);
unsigned char *mxGetLogicals(const struct mxArray_tag *a);
bool mxIsLogical(const struct mxArray_tag *a);
bool mxIsSparse(const struct mxArray_tag *a);
double mxGetScalar(const struct mxArray_tag *a);
bool mxIsDouble(const struct mxArray_tag *a);
bool mxIsComplex(const struct mxArray_tag *a);
bool mxIsNumeric(const struct mxArray_tag *a);
const char *mxGetClassName(const struct mxArray_tag *a);

/* creation and setters */
struct mxArray_tag *mxCreateString(const char *text);
void mxSetPr(struct mxArray_tag *a, double *pr);

/* the host allocator */
void *mxMalloc(size_t bytes);
void *mxRealloc(void *block, size_t bytes);
void mxFree(void *block);
#endif

/* the 64-bit-index operations */
uint64_t *mxGetJc_730(const struct mxArray_tag *a);
uint64_t *mxGetIr_730(const struct mxArray_tag *a);
void mxSetIr_730(struct mxArray_tag *a, uint64_t *ir);
void mxSetNzmax_730(struct mxArray_tag *a, uint64_t nzmax);

/* the MEX library: call a host function by name */
int mexCallMATLABWithObject(int nlhs, struct mxArray_tag *plhs[], int nrhs, struct mxArray_tag *prhs[],
                            const char *name);

#ifdef __cplusplus
}
#endif

#endif
