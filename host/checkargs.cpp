#include "host/checkargs.h"

#include <stdarg.h>
#include <stdio.h>

#include "host/gateway.h"

bool refuse(const char *format, ...)
{
    char message[512];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    raiseerror(message);
    return false;
}

// "a 3-by-1 full double array", "a 2-by-2 sparse complex double array", ...
static const char *describe(const mxArray *a, char *text, size_t size)
{
    snprintf(text, size, "a %llu-by-%llu %s%s%s array", static_cast<unsigned long long>(mxGetM(a)),
             static_cast<unsigned long long>(mxGetN(a)), mxIsSparse(a) ? "sparse " : "full ",
             mxIsComplex(a) ? "complex " : "", mxGetClassName(a));
    return text;
}

bool haveinputs(const char *plugin, int nrhs, const char *usage)
{
    if (nrhs >= 2) return true;
    return refuse("%s: expected 2 inputs, %s; got %d.", plugin, usage, nrhs);
}

bool isrealsparse(const char *plugin, const mxArray *a, const char *name)
{
    if (mxIsSparse(a) && mxIsDouble(a) && !mxIsComplex(a)) return true;
    char text[160];
    return refuse("%s: %s must be a real sparse double matrix; got %s.", plugin, name, describe(a, text, sizeof text));
}

bool isrealcolumn(const char *plugin, const mxArray *a, const char *name, bool allowlogical)
{
    bool classok = mxIsDouble(a) || (allowlogical && mxIsLogical(a));
    char text[160];
    if (!classok || mxIsComplex(a))
        return refuse("%s: %s must be a real %s vector; got %s.", plugin, name,
                      allowlogical ? "double or logical" : "double", describe(a, text, sizeof text));
    if (mxGetN(a) == 0 && (mxGetM(a) > 0 || mxIsSparse(a)))
        return refuse("%s: %s must have a column; got %s.", plugin, name, describe(a, text, sizeof text));
    return true;
}

bool isrealscalar(const char *plugin, const mxArray *a, const char *name)
{
    if (mxIsNumeric(a) && !mxIsComplex(a) && mxGetM(a) == 1 && mxGetN(a) == 1) return true;
    char text[160];
    return refuse("%s: %s must be a real numeric scalar; got %s.", plugin, name, describe(a, text, sizeof text));
}
