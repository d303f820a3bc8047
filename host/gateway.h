// What the four gateways share: creating the output and raising a host error.
#ifndef JAC_GATEWAY_H
#define JAC_GATEWAY_H

#include "core/cscmatrix.h"

// Creates the m-by-n real sparse output with room for nzmax entries, stores
// it as the first output at once and gives its view.
CscMatrix createoutput(mxArray *plhs[], Index m, Index n, Index nzmax);

// Raises a host error with the message through the host function "error".
// The host does not return from it; should one ever do, the caller returns.
void raiseerror(const char *message);

// Marks the two entry points that a plug-in exports; everything else is hidden.
#define JAC_EXPORT extern "C" __attribute__((visibility("default")))

#endif
