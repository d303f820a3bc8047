// The Octave-native flavour: an .oct file's function runs a plug-in's
// gateway (its mexFunction) on Octave's own arrays.
#ifndef JAC_NATIVE_H
#define JAC_NATIVE_H

#include <octave/oct.h>

#define JAC_HOST_TYPES_GIVEN  // Octave's headers name their own mxArray and mwSize
#include "hostapi/mexapi.h"

// A gateway: its mexFunction, on arrays of ours (mxArray_tag, what an array
// is in an .oct file).
extern "C" typedef void MexFunction(int nlhs, mxArray_tag *plhs[], int nrhs, const mxArray_tag *prhs[]);

// Calls the gateway with the arguments and gives its output; a refusal is
// Octave's error, and a call that ends in one leaves no block behind.
octave_value_list callplugin(MexFunction *plugin, const octave_value_list &args);

#endif
