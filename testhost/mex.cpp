// libmex.so of the stand-in: calling a host function by name. Only "error" is
// known, with a message, or with an identifier, the format "%s" and a
// message; it ends the plug-in call, as the host does.
#include <string>

#include "testhost/testhost.h"

static std::string text(const mxArray *a)
{
    if (a->cls != ClassId::Char) return "stand-in: an argument of error that is not text";
    return std::string(static_cast<const char *>(a->pr), a->n);
}

// No object with a destructor is alive in this frame when the call jumps out.
int mexCallMATLABWithObject(int nlhs, mxArray *[], int nrhs, mxArray *prhs[], const char *fname)
{
    testhost::record("mexCallMATLABWithObject " + std::to_string(nlhs) + " " + std::to_string(nrhs) + " " +
                     fname);
    static std::string identifier, message;
    identifier.clear();
    if (std::string(fname) == "error" && nrhs == 1) {
        message = text(prhs[0]);
    } else if (std::string(fname) == "error" && nrhs == 3 && text(prhs[1]) == "%s") {
        identifier = text(prhs[0]);
        message = text(prhs[2]);
    } else {
        message = "stand-in: unsupported host call";
    }
    if (testhost_errorreturns()) return 0;
    testhost_raise(identifier.c_str(), message.c_str());
}
