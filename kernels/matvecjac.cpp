#include "kernels/kernels.h"
#include "kernels/placeentry.h"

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
        count += sumrows(ir, pr, k, bym1);
    }
    releasescratch(scratch);
    C.jc[J.n] = count;
    return count;
}
