// Reading the inputs of a plug-in: one helper for each kind of input, which
// checks it in constant time and gives its view, or refuses the call with a
// host error that says what was expected and what was given.
#ifndef JAC_INPUTS_H
#define JAC_INPUTS_H

#include "core/cscmatrix.h"
#include "hostapi/mexapi.h"

// The two inputs every plug-in reads; usage is the calling form, e.g.
// "C = jac_matvec(J, x)".
void needtwoinputs(int nrhs, const char *usage);

// A real sparse double matrix, as a view; refused as malformed where its
// first column does not start at 0 (the kernels check the other starts as
// they read them).
CscMatrix getsparse(const mxArray *a, const char *name);
// The same, or false for [] (a 0-by-0 full double array): a part that holds
// no matrix.
bool getsparseorempty(const mxArray *a, const char *name, CscMatrix &view);

// A constant vector: a real double array, or logical when allowlogical, full
// or sparse, with a first column to read whenever it has rows or is sparse;
// a sparse one is refused as malformed where that column does not start at
// 0 or ends past the count.
ConstVector getvector(const mxArray *a, const char *name, bool allowlogical);

// A real full double array of any shape, its count elements in column-major
// order.
const double *getfulldouble(const mxArray *a, const char *name, Index &count);
// The same, each element a row of a matrix of m rows (named of) or 0 for
// none: a whole number from 0 to m, refused as a value where it is not.
const double *getrows(const mxArray *a, const char *name, const char *of, Index m, Index &count);
// A real double matrix, full or sparse; a sparse one is refused as malformed
// where its first column does not start at 0.
ConstMatrix getmatrix(const mxArray *a, const char *name);

// A real numeric 1-by-1 array, as a double.
double getscalar(const mxArray *a, const char *name);

#endif
