#include "host/gateway.h"

void raiseerror(const char *message)
{
    mxArray *text = mxCreateString(message);
    mexCallMATLABWithObject(0, nullptr, 1, &text, "error");
}
