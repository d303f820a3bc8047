#include "kernels/kernels.h"
#include "kernels/placeentry.h"

// Scales the capacity plus one by (NJ + 1)/(i + 1): a large step early on,
// a step close to the columns' average late; it always gains at least one.
// Where the product would wrap, the capacity stops at the largest block; a
// capacity already there asks for a block the host cannot give, and the host
// ends the call.
static void grow(CscMatrix &C, Index i)
{
    Index next;
    if (__builtin_mul_overflow(C.nzmax + 1, C.n + 1, &next)) next = maxentries;
    else next /= i + 1;
    if (next > maxentries) next = maxentries;
    size_t bytes = next > C.nzmax ? next * sizeof(double) : SIZE_MAX;
    C.nzmax = next;
    C.ir = static_cast<Index *>(mxRealloc(C.ir, bytes));
    C.pr = static_cast<double *>(mxRealloc(C.pr, bytes));
}

Index lmatmuljac(const CscMatrix &A, const CscMatrix &J, Index nx, CscMatrix &C)
{
    Index t = 0;
    for (Index i = 0; i < J.n; i++) {
        Index h = t;  // this column starts here
        for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
            Index w = J.ir[p], k = w / nx, b = w % nx;
            double vj = J.pr[p];
            for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
                Index q = b * A.m + A.ir[s];
                double product = vj * A.pr[s];
                Index at = findplace(C.ir + h, t - h, q);
                if (at < t - h && C.ir[h + at] == q) {
                    C.pr[h + at] = product + C.pr[h + at];
                    continue;
                }
                if (t >= C.nzmax) grow(C, i);
                insertat(C.ir + h, C.pr + h, t - h, at, q, product);
                t++;
            }
        }
        C.jc[i + 1] = t;
    }
    return t;
}
