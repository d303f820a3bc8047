// The checks a gateway makes before it creates its output, in constant time.
// Each either passes, returning true, or refuses the call with a host error
// that says what was expected and what was given, returning false.
#ifndef JAC_CHECKARGS_H
#define JAC_CHECKARGS_H

#include "core/cscmatrix.h"
#include "host/mexapi.h"

// The two inputs every plug-in reads; usage is the calling form, e.g.
// "C = jac_matvec(J, x)".
bool needtwoinputs(int nrhs, const char *usage);

// A real sparse double matrix.
bool needsparse(const mxArray *a, const char *name);

// A real array of class double, or logical when allowlogical, full or sparse,
// with at least one column when it has rows or is sparse, so that its first
// column exists.
bool needcolumn(const mxArray *a, const char *name, bool allowlogical);

// A real numeric 1-by-1 array.
bool needscalar(const mxArray *a, const char *name);

#endif
