// The computational routines: plain functions on CscMatrix views and arrays,
// knowing nothing of the host.
#ifndef JAC_KERNELS_H
#define JAC_KERNELS_H

#include "core/cscmatrix.h"

// The first column of the constant vector of jac_rowscale.
struct ScaleVector {
    Index m;             // row count M0
    bool logical;        // elements are bytes (0 or 1), else doubles
    bool sparse;         // ir and jc describe the stored entries of column 0
    const void *x;       // dense elements, or the stored values of a sparse v
    const Index *ir;
    const Index *jc;
};

// Output row r = v(r) times row r of J, or v(r) times J's single row when J
// has one row. Fills C's jc, ir and pr; C has room for the bound on the count.
void scalerows(const ScaleVector &v, const CscMatrix &J, CscMatrix &C);

#endif
