// The .oct file of one plug-in, compiled once for each with JAC_PLUGIN set to
// its name and JAC_HELP_HEADER to the header that holds its help text as
// jachelp[], made from the plug-in's help file: one text for both flavours.
#include "host/octave/native.h"

#include JAC_HELP_HEADER

extern "C" void mexFunction(int nlhs, NativeArray *plhs[], int nrhs, const NativeArray *prhs[]);

DEFUN_DLD(JAC_PLUGIN, args, , jachelp) { return callplugin(mexFunction, args); }
