// The Octave-native flavour: an .oct file's function runs a plug-in's
// gateway (its mexFunction) on Octave's own arrays.
#ifndef JAC_NATIVE_H
#define JAC_NATIVE_H

#include <octave/oct.h>

// What an mxArray of the gateways is in an .oct file (Octave's headers have
// an mxArray of their own).
struct NativeArray;
typedef void (*MexFunction)(int nlhs, NativeArray *plhs[], int nrhs, const NativeArray *prhs[]);

// Calls the gateway with the arguments and gives its output; a refusal is
// Octave's error, and a call that ends in one leaves no block behind.
octave_value_list callplugin(MexFunction plugin, const octave_value_list &args);

#endif
