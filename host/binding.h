// What each binding supplies beside its host's operations (host/matlab/,
// host/octave/binding.cpp, host/octave/native.cpp): how an output is created
// and scratch taken, each giving NULL, having freed what it took, where the
// host cannot allocate; and whether outputs are owned at exactly their
// recorded capacity. A binding on a host's own headers defines the mode of
// hostapi/mexapi.h first.
#ifndef JAC_BINDING_H
#define JAC_BINDING_H

#include "hostapi/mexapi.h"

extern "C" {

// A new m-by-n real sparse array with room for nzmax entries.
struct mxArray_tag *trycreatesparse(uint64_t m, uint64_t n, uint64_t nzmax);
// A scratch block of at least bytes.
void *trymalloc(size_t bytes);
// True for a host that owns an output's blocks at exactly the capacity it
// records (Octave's own arrays): there a trim is a copy, so an output whose
// count can be had cheaply is better created at that count.
bool exactoutputs(void);
// Asked from the calling thread only, between a kernel's steps: whether the
// host's user asked to stop the call, having seen to any other signal. NULL
// where a call runs to its end (MATLAB and Octave's MEX layer, whose
// interrupt is not theirs to take).
extern bool (*const interruptquery)(void);
// Ends the call with the host's interrupt where interruptquery said stop;
// returns otherwise.
void endifinterrupted(void);
}

#endif
