// libmex.so of the stand-in: calling a host function by name. Only "error" is
// known; it ends the plug-in call with the message, as the host does.
#include <string>

#include "testhost/testhost.h"

static std::string lasterror;

static const char *errortext(int nrhs, mxArray *prhs[], const char *fname)
{
    if (std::string(fname) != "error" || nrhs != 1 || prhs[0]->cls != ClassId::Char)
        lasterror = "stand-in: unsupported host call";
    else
        lasterror.assign(static_cast<const char *>(prhs[0]->pr), prhs[0]->n);
    return lasterror.c_str();
}

// No object with a destructor is alive in this frame when the call jumps out.
int mexCallMATLABWithObject(int nlhs, mxArray *[], int nrhs, mxArray *prhs[], const char *fname)
{
    testhost::record("mexCallMATLABWithObject " + std::to_string(nlhs) + " " + std::to_string(nrhs) + " " +
                     fname);
    testhost_raise(errortext(nrhs, prhs, fname));
}
