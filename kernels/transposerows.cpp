#include "kernels/divider.h"
#include "kernels/kernels.h"

// Columns of up to this many entries are sorted by counting ranks.
static const Index ranked = 8;

void transposerows(const CscMatrix &J, Index d, Index a, CscMatrix &C)
{
    Divider byd = makedivider(d);
    C.jc[0] = 0;
    for (Index i = 0; i < J.n; i++) {
        Index start = J.jc[i], end = J.jc[i + 1], q = end - start;
        C.jc[i + 1] = end;
        if (q <= ranked) {
            // The stable sort that insertsort gives, without its hard-to-predict
            // branches: each entry goes straight to the place that the count
            // of the keys before it names.
            Index key[ranked];
            for (Index j = 0; j < q; j++) {
                Index e = J.ir[start + j], s = quotient(byd, e);
                key[j] = (e - s * d) * a + s;  // element (e mod d, e div d) of X, transposed
            }
            for (Index j = 0; j < q; j++) {
                Index rank = 0;
                for (Index k = 0; k < q; k++) rank += (key[k] < key[j]) | ((key[k] == key[j]) & (k < j));
                C.ir[start + rank] = key[j];
                C.pr[start + rank] = J.pr[start + j];
            }
            continue;
        }
        for (Index j = start; j < end; j++) {
            Index e = J.ir[j], s = quotient(byd, e);
            C.ir[j] = (e - s * d) * a + s;
            C.pr[j] = J.pr[j];
        }
        if (q >= sortcutoff) quicksort(C.ir + start, C.pr + start, q);
        else insertsort(C.ir + start, C.pr + start, q);
    }
}
