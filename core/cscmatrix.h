// The compressed-sparse-column record through which every kernel reads its
// sparse inputs and fills its output. A view never owns its arrays. Nothing
// here knows the host: kernels include this header alone.
#ifndef JAC_CSCMATRIX_H
#define JAC_CSCMATRIX_H

#include <stddef.h>
#include <stdint.h>

typedef uint64_t Index;

// The most entries an ir or pr block can have before its size in bytes wraps.
const Index maxentries = SIZE_MAX / sizeof(double);

struct CscMatrix {
    Index m;      // rows
    Index n;      // columns
    Index nzmax;  // capacity of ir and pr, in entries
    Index *jc;    // n+1 column starts; jc[n] is the count
    Index *ir;    // row index of each stored entry
    double *pr;   // value of each stored entry
};

// The first column of a constant vector: v of jac_rowscale, x of jac_matvec.
struct ConstVector {
    Index m;          // rows
    bool logical;     // elements are bytes (0 or 1), else doubles
    bool sparse;      // ir and jc describe the stored entries of column 0
    const void *x;    // dense elements, or the stored values of a sparse vector
    const Index *ir;
    const Index *jc;
};

// A constant matrix, B of jac_rmatmul: dense (x, m*n doubles column by
// column) or sparse (jc, ir, pr in the layout of a CscMatrix).
struct ConstMatrix {
    Index m, n;
    bool sparse;
    const double *x;
    const Index *jc, *ir;
    const double *pr;
};

#endif
