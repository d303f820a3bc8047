#include "kernels/column.h"
#include "kernels/kernels.h"

// Row e of J is element (e mod d, e div d) of X; its row in the transpose.
static inline Index transposedrow(const Divider &byd, Index d, Index a, Index e)
{
    Index s = quotient(byd, e);
    return (e - s * d) * a + s;
}

void transposerows(const CscMatrix &J, Index d, Index a, CscMatrix &C)
{
    Divider byd = makedivider(d);
    C.jc[0] = 0;
    for (Index i = 0; i < J.n; i++) {
        Index start = J.jc[i], len = J.jc[i + 1] - start;
        C.jc[i + 1] = J.jc[i + 1];
        const Index *ir = J.ir + start;
        const double *pr = J.pr + start;
        Index *cir = C.ir + start;
        double *cpr = C.pr + start;
        // A short column is moved and sorted in one go by rank, which is the
        // stable order insertsort gives.
        bool placed = placeshort(len, [&](auto n) {
            constexpr int N = decltype(n)::value;
            Index key[N];
            for (int j = 0; j < N; j++) key[j] = transposedrow(byd, d, a, ir[j]);
            placeranked<N>(key, pr, cir, cpr);
        });
        if (placed) continue;
        for (Index j = 0; j < len; j++) {
            cir[j] = transposedrow(byd, d, a, ir[j]);
            cpr[j] = pr[j];
        }
        if (len >= sortcutoff) quicksort(cir, cpr, len);
        else insertsort(cir, cpr, len);
    }
}
