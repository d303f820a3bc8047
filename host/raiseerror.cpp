/*
 * Ends a gateway's call with the host's own "error", called by name. The checks below word their
 * case and finish in refuse, which puts the plug-in's name in message and identifier, so
 * nameplugin has to run before them. Only checkedproduct returns, when its product fits.
 */
#include <inttypes.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "host/gateway.h"

static const char *pluginname = "jacmex";

void nameplugin(const char *name) { pluginname = name; }

void raiseerror(const char *message)
{
    mxArray *text = mxCreateString(message);
    mexCallMATLABWithObject(0, nullptr, 1, &text, "error");
    abort();  // "error" does not return
}

void refuse(const char *reason, const char *format, ...)
{
    char message[600], identifier[96];
    int at = snprintf(message, sizeof message, "%s: ", pluginname);
    va_list args;
    va_start(args, format);
    vsnprintf(message + at, sizeof message - at, format, args);
    va_end(args);
    snprintf(identifier, sizeof identifier, "jacmex:%s:%s", pluginname, reason);
    // The message is passed as the argument of "%s", so a percent sign in it is not read as a
    // format.
    mxArray *in[3] = {mxCreateString(identifier), mxCreateString("%s"), mxCreateString(message)};
    mexCallMATLABWithObject(0, nullptr, 3, in, "error");
    abort();  // "error" does not return
}

void malformed(const char *what)
{
    // Kernels return false for an interrupt too; raised here first, it is not reported as a
    // malformed matrix.
    endifinterrupted();
    refuse("malformed", "%s is not a well-formed sparse matrix: its first column does not start at 0, its column "
           "starts decrease, or the row indices of a column do not ascend strictly below its row count.", what);
}

void outofmemory(size_t bytes)
{
    if (bytes == SIZE_MAX) refuse("outOfMemory", "out of memory: an output of more than %" PRIu64 " entries.", maxentries);
    refuse("outOfMemory", "out of memory: the host could not allocate %" PRIu64 " bytes.", uint64_t(bytes));
}

Index checkedproduct(Index a, Index b, Index limit, const char *what)
{
    Index product;
    // A wrapped product could look small, so the wrap is tested first; a product equal to limit
    // passes.
    if (multiplywraps(a, b, &product) || product > limit)
        refuse("size", "%s, %" PRIu64 " times %" PRIu64 ", are more than the host can hold.", what, a, b);
    return product;
}

Spelled spellnumber(double x)
{
    Spelled s;
    if (isnan(x)) snprintf(s.text, sizeof s.text, "NaN");
    else if (isinf(x)) snprintf(s.text, sizeof s.text, x > 0 ? "Inf" : "-Inf");
    else if (x == 0.0) snprintf(s.text, sizeof s.text, "0");  // -0 too, as the host spells it
    else
        for (int digits = 1; digits <= 17; digits++) {
            // Stops at the fewest digits that read back as x: 12 gives "1e+01", then "12".
            snprintf(s.text, sizeof s.text, "%.*g", digits, x);
            if (strtod(s.text, nullptr) == x) break;
        }
    return s;
}
