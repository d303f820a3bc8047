// The compressed-sparse-column view through which every kernel reads its
// sparse inputs and fills its output. A view never owns its arrays.
#ifndef JAC_CSCMATRIX_H
#define JAC_CSCMATRIX_H

#include <stddef.h>
#include <stdint.h>

#include "host/mexapi.h"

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

// View of a host sparse double array whose sizes the caller has asked for
// already (each plug-in asks them in its own order); asks for ir, jc, pr.
CscMatrix cscview(const mxArray *a, Index m, Index n);

// Trims the output's ir and pr to its count and records the count as its
// capacity; an output without entries keeps what it was created with.
void shrinktofit(mxArray *out, const CscMatrix &c);

#endif
