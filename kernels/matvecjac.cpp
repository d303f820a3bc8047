#include <string.h>

#include "kernels/divider.h"
#include "kernels/kernels.h"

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

// Each column is built in the output's free capacity, which holds at least
// as many entries as the column of J: the weighted entries are laid down with
// the key (row, block of x), sorted by it, and the entries of one row then
// summed in block order, which is J's stored order. The result is the one
// that placing each entry in turn gives, at a cost of k log k for a column of
// k entries whatever order they arrive in.
Index matvecjac(const CscMatrix &J, Index b, const double *x, const int64_t *map, CscMatrix &C)
{
    Index m1 = b ? J.m / b : 1, count = 0;
    Scratch scratch = {nullptr, nullptr, 0};
    Divider byb = makedivider(b ? b : 1), bym1 = makedivider(m1);
    for (Index i = 0; i < J.n; i++) {
        C.jc[i] = count;
        Index *ir = C.ir + count;  // this column's entries
        double *pr = C.pr + count;
        Index k = 0;
        for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
            Index o = J.ir[p], q = quotient(byb, o), r = o - q * b;
            double f;
            if (map) {
                if (map[q] < 0) continue;  // x stores nothing in row q
                f = x[map[q]];
            } else {
                f = x[q];
            }
            Index key = r * m1 + q;
            ir[k] = key;
            pr[k++] = J.pr[p] * f;
        }
        sortcolumn(ir, pr, k, J.m ? J.m - 1 : 0, scratch);
        Index placed = 0;
        for (Index e = 0; e < k; e++) {
            Index r = quotient(bym1, ir[e]);
            if (placed && ir[placed - 1] == r) {
                pr[placed - 1] = pr[e] + pr[placed - 1];  // a later product plus the running value
            } else {
                ir[placed] = r;
                pr[placed++] = pr[e];
            }
        }
        count += placed;
    }
    releasescratch(scratch);
    C.jc[J.n] = count;
    return count;
}
