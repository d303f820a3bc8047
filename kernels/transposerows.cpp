#include "kernels/kernels.h"

void transposerows(const CscMatrix &J, Index d, Index a, CscMatrix &C)
{
    C.jc[0] = 0;
    for (Index i = 0; i < J.n; i++) {
        Index start = J.jc[i], end = J.jc[i + 1];
        for (Index j = start; j < end; j++) {
            Index e = J.ir[j];
            C.ir[j] = (e % d) * a + e / d;  // element (e mod d, e div d) of X, transposed
            C.pr[j] = J.pr[j];
        }
        C.jc[i + 1] = end;
        Index q = end - start;
        if (q >= sortcutoff) quicksort(C.ir + start, C.pr + start, q);
        else insertsort(C.ir + start, C.pr + start, q);
    }
}
