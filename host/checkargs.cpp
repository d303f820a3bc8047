/*
 * Tests the number, class and shape of a call's inputs from what the host reports about each
 * array, without reading an element. A test that holds returns true at once; otherwise the input's
 * description goes into a message handed to refuse. The checks share no state.
 */
#include "host/checkargs.h"

#include <inttypes.h>
#include <stdio.h>

#include "host/gateway.h"

// "a 3-by-1 full double array", "a 2-by-2 sparse complex double array", ...
static const char *describe(const mxArray *a, char *text, size_t size)
{
    // snprintf stops at size and ends the text, so a long class name shortens the message rather
    // than overrunning the buffer.
    snprintf(text, size, "a %" PRIu64 "-by-%" PRIu64 " %s%s%s array", mxGetM(a), mxGetN(a),
             mxIsSparse(a) ? "sparse " : "full ", mxIsComplex(a) ? "complex " : "", mxGetClassName(a));
    return text;
}

bool needtwoinputs(int nrhs, const char *usage)
{
    if (nrhs >= 2) return true;
    return refuse("nargin", "expected 2 inputs, %s; got %d.", usage, nrhs);
}

bool needsparse(const mxArray *a, const char *name)
{
    if (mxIsSparse(a) && mxIsDouble(a) && !mxIsComplex(a)) return true;
    char text[160];
    return refuse("class", "%s must be a real sparse double matrix; got %s.", name, describe(a, text, sizeof text));
}

bool needcolumn(const mxArray *a, const char *name, bool allowlogical)
{
    bool classok = mxIsDouble(a) || (allowlogical && mxIsLogical(a));
    char text[160];
    if (!classok || mxIsComplex(a))
        return refuse("class", "%s must be a real %s vector; got %s.", name,
                      allowlogical ? "double or logical" : "double", describe(a, text, sizeof text));
    // A full 0-by-0 array passes, as it has no row to read; a 3-by-0 or a sparse 0-by-0 one does
    // not.
    if (mxGetN(a) == 0 && (mxGetM(a) > 0 || mxIsSparse(a)))
        return refuse("shape", "%s must have a column; got %s.", name, describe(a, text, sizeof text));
    return true;
}

bool needscalar(const mxArray *a, const char *name)
{
    if (mxIsNumeric(a) && !mxIsComplex(a) && mxGetM(a) == 1 && mxGetN(a) == 1) return true;
    char text[160];
    return refuse("class", "%s must be a real numeric scalar; got %s.", name, describe(a, text, sizeof text));
}
