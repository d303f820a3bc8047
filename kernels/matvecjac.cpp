#include "kernels/kernels.h"
#include "kernels/placeentry.h"

void positionmap(int64_t *map, Index m1, const Index *ir, Index nnz)
{
    Index i = 0;
    for (Index j = 0; j < nnz; j++) {
        for (; i < ir[j]; i++) map[i] = -1;
        map[ir[j]] = static_cast<int64_t>(j);
        i = ir[j] + 1;
    }
    if (i < m1) memset(map + i, 0xFF, (m1 - i) * sizeof(int64_t));  // every byte 0xFF: -1
}

Index matvecjac(const CscMatrix &J, Index b, const double *x, const int64_t *map, CscMatrix &C)
{
    Index count = 0;
    for (Index i = 0; i < J.n; i++) {
        C.jc[i] = count;
        Index *ir = C.ir + count;  // this column's entries
        double *pr = C.pr + count;
        Index placed = 0;
        for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
            Index o = J.ir[p], q = o / b, r = o % b;
            double f;
            if (map) {
                if (map[q] < 0) continue;  // x stores nothing in row q
                f = x[map[q]];
            } else {
                f = x[q];
            }
            double product = J.pr[p] * f;
            Index at = findplace(ir, placed, r);
            if (at < placed && ir[at] == r) {
                pr[at] = product + pr[at];
            } else {
                insertat(ir, pr, placed, at, r, product);
                placed++;
            }
        }
        count += placed;
    }
    C.jc[J.n] = count;
    return count;
}
