/*
 * Turns the host's arrays into the views and pointers the kernels read. Class and shape are tested
 * before any data is touched, and an input that fails ends the call through refuse or malformed,
 * so a caller never tests a result for failure. Sparse matrices all pass through getsparse, and
 * getrows builds on getfulldouble. Nothing is allocated here: vectors and full arrays are handed
 * back as pointers into the host's own blocks.
 */
#include "host/inputs.h"

#include <inttypes.h>
#include <stdio.h>

#include "host/gateway.h"

// "a 3-by-1 full double array", "a 2-by-2 sparse complex double array", ...
static const char *describe(const mxArray *a, char *text, size_t size)
{
    snprintf(text, size, "a %" PRIu64 "-by-%" PRIu64 " %s%s%s array", mxGetM(a), mxGetN(a),
             mxIsSparse(a) ? "sparse " : "full ", mxIsComplex(a) ? "complex " : "", mxGetClassName(a));
    return text;
}

void needtwoinputs(int nrhs, const char *usage)
{
    if (nrhs < 2) refuse("nargin", "expected 2 inputs, %s; got %d.", usage, nrhs);
}

CscMatrix getsparse(const mxArray *a, const char *name)
{
    char text[160];
    if (!mxIsSparse(a) || !mxIsDouble(a) || mxIsComplex(a))
        refuse("class", "%s must be a real sparse double matrix; got %s.", name, describe(a, text, sizeof text));
    CscMatrix view = cscview(a, mxGetM(a), mxGetN(a));
    if (view.jc[0] != 0) malformed(name);  // entries before the first start would belong to no column
    return view;
}

// On false, view is left as it was, so the caller must not read it. A sparse 0-by-0 array still
// counts as a matrix and returns true; only a full one is taken as [].
bool getsparseorempty(const mxArray *a, const char *name, CscMatrix &view)
{
    char text[160];
    if (mxIsSparse(a)) {
        view = getsparse(a, name);
        return true;
    }
    if (!mxIsDouble(a) || mxIsComplex(a) || mxGetM(a) != 0 || mxGetN(a) != 0)
        refuse("class", "%s must be a real sparse double matrix or []; got %s.", name, describe(a, text, sizeof text));
    return false;
}

ConstVector getvector(const mxArray *a, const char *name, bool allowlogical)
{
    char text[160];
    bool logical = mxIsLogical(a);
    if (!(mxIsDouble(a) || (allowlogical && logical)) || mxIsComplex(a))
        refuse("class", "%s must be a real %s vector; got %s.", name, allowlogical ? "double or logical" : "double",
               describe(a, text, sizeof text));
    ConstVector v;
    v.m = mxGetM(a);
    v.sparse = mxIsSparse(a);
    // This must come before the column starts are read below: a sparse array that passes has at
    // least one column, so jc[1] exists.
    if (mxGetN(a) == 0 && (v.m > 0 || v.sparse))
        refuse("shape", "%s must have a column; got %s.", name, describe(a, text, sizeof text));
    v.logical = logical;
    // x is untyped because a logical array holds one-byte elements and a double array eight-byte
    // ones; v.logical tells the reader which it is.
    v.x = logical ? static_cast<const void *>(mxGetLogicals(a)) : mxGetPr(a);
    v.ir = v.sparse ? mxGetIr_730(a) : nullptr;
    v.jc = v.sparse ? mxGetJc_730(a) : nullptr;
    // The first column is read from position 0 to its end, which must lie
    // within the count.
    if (v.sparse && (v.jc[0] != 0 || v.jc[1] > v.jc[mxGetN(a)])) malformed(name);
    return v;
}

const double *getfulldouble(const mxArray *a, const char *name, Index &count)
{
    char text[160];
    if (!mxIsDouble(a) || mxIsSparse(a) || mxIsComplex(a))
        refuse("class", "%s must be a real full double array; got %s.", name, describe(a, text, sizeof text));
    count = mxGetM(a) * mxGetN(a);  // the elements of an array the host holds: no wrap
    return mxGetPr(a);
}

const double *getrows(const mxArray *a, const char *name, const char *of, Index m, Index &count)
{
    const double *p = getfulldouble(a, name, count);
    // Unlike the class and shape tests, this reads all the elements, so its time grows with count.
    // The first bad one ends the call.
    for (Index k = 0; k < count; k++) {
        double x = p[k];
        // Below 2^63, the common case, two signed conversions (one instruction
        // each, where an unsigned one is a sequence); above, the unsigned test.
        if (x >= 0.0 && x < 9223372036854775808.0) {  // NaN fails the test
            // The cast drops any fraction, so converting back shows whether x was whole: 2.5
            // becomes 2, which differs, and is refused. With m = 4, 4 passes and 5 does not; -0
            // passes as 0.
            int64_t whole = static_cast<int64_t>(x);
            if (static_cast<double>(whole) == x && static_cast<Index>(whole) <= m) continue;
        } else if (x >= 0.0 && x < 18446744073709551616.0) {
            // The bound just tested keeps this cast defined, since a double of 2^64 or more does
            // not fit an Index.
            Index row = static_cast<Index>(x);
            if (static_cast<double>(row) == x && row <= m) continue;
        }
        refuse("value", "%s(%" PRIu64 ") = %s is not a row of %s: expected a whole number from 0 to %" PRIu64 ".", name,
               k + 1, spellnumber(x).text, of, m);
    }
    return p;
}

ConstMatrix getmatrix(const mxArray *a, const char *name)
{
    char text[160];
    if (!mxIsDouble(a) || mxIsComplex(a))
        refuse("class", "%s must be a real double matrix; got %s.", name, describe(a, text, sizeof text));
    ConstMatrix b = {mxGetM(a), mxGetN(a), mxIsSparse(a), nullptr, nullptr, nullptr, nullptr};
    if (!b.sparse) {
        b.x = mxGetPr(a);
        return b;
    }
    // getsparse repeats the class test, which has already passed, and adds the check of the first
    // column start.
    CscMatrix view = getsparse(a, name);
    b.jc = view.jc;
    b.ir = view.ir;
    b.pr = view.pr;
    return b;
}

double getscalar(const mxArray *a, const char *name)
{
    char text[160];
    if (!mxIsNumeric(a) || mxIsComplex(a) || mxGetM(a) != 1 || mxGetN(a) != 1)
        refuse("class", "%s must be a real numeric scalar; got %s.", name, describe(a, text, sizeof text));
    // Numeric classes other than double, such as int32, pass the test too; mxGetScalar converts
    // the element to double.
    return mxGetScalar(a);
}
