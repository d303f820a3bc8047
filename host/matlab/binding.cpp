#include "host/gateway.h"

// MATLAB, and the stand-in, end the call themselves when they cannot
// allocate: the output is created at its capacity and scratch taken as it is.
extern "C" mxArray *trycreatesparse(Index m, Index n, Index nzmax)
{
    return mxCreateSparse_730(m, n, nzmax, mxREAL);
}

extern "C" void *trymalloc(size_t bytes) { return mxMalloc(bytes); }

extern "C" bool exactoutputs(void) { return false; }

// A MEX file runs to its end: MATLAB takes Ctrl-C once it returns.
extern "C" bool (*const interruptquery)(void) = nullptr;
extern "C" void endifinterrupted(void) {}
