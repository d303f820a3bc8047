// The checks a gateway makes before it creates its output, in constant time:
// each refuses the call with a host error that names the plug-in, says what
// was expected and what was given, and returns false.
#ifndef JAC_CHECKARGS_H
#define JAC_CHECKARGS_H

#include "core/cscmatrix.h"

// At least two inputs; usage is the calling form, e.g. "C = jac_matvec(J, x)".
bool haveinputs(const char *plugin, int nrhs, const char *usage);

// A real sparse double matrix.
bool isrealsparse(const char *plugin, const mxArray *a, const char *name);

// A real array of one of the given classes (double, and logical when
// allowlogical), full or sparse, with at least one column when it has rows
// or is sparse, so that its first column exists.
bool isrealcolumn(const char *plugin, const mxArray *a, const char *name, bool allowlogical);

// A real numeric 1-by-1 array.
bool isrealscalar(const char *plugin, const mxArray *a, const char *name);

// Raises the formatted message; always returns false.
bool refuse(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
