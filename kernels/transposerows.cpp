#include "kernels/kernels.h"
#include "kernels/placeentry.h"

// Row e of J is element (e mod d, e div d) of X; its row in the transpose.
static inline Index transposedrow(const Divider &byd, Index d, Index a, Index e)
{
    Index s = quotient(byd, e);
    return (e - s * d) * a + s;
}

// A column of N <= 8 entries, moved and sorted in one go by rank, which is
// the stable order insertsort gives; a fixed N lets the loops unroll, so no
// branch depends on the data or on the column's length.
template <int N>
static inline void transposeshort(const Index *ir, const double *pr, const Divider &byd, Index d, Index a, Index *cir,
                                  double *cpr)
{
    Index key[N];
    for (int j = 0; j < N; j++) key[j] = transposedrow(byd, d, a, ir[j]);
    placeranked<N>(key, pr, cir, cpr);
}

void transposerows(const CscMatrix &J, Index d, Index a, CscMatrix &C)
{
    Divider byd = makedivider(d);
    C.jc[0] = 0;
    for (Index i = 0; i < J.n; i++) {
        Index start = J.jc[i], end = J.jc[i + 1], q = end - start;
        C.jc[i + 1] = end;
        const Index *ir = J.ir + start;
        const double *pr = J.pr + start;
        Index *cir = C.ir + start;
        double *cpr = C.pr + start;
        switch (q) {
        case 0: continue;
        case 1: transposeshort<1>(ir, pr, byd, d, a, cir, cpr); continue;
        case 2: transposeshort<2>(ir, pr, byd, d, a, cir, cpr); continue;
        case 3: transposeshort<3>(ir, pr, byd, d, a, cir, cpr); continue;
        case 4: transposeshort<4>(ir, pr, byd, d, a, cir, cpr); continue;
        case 5: transposeshort<5>(ir, pr, byd, d, a, cir, cpr); continue;
        case 6: transposeshort<6>(ir, pr, byd, d, a, cir, cpr); continue;
        case 7: transposeshort<7>(ir, pr, byd, d, a, cir, cpr); continue;
        case 8: transposeshort<8>(ir, pr, byd, d, a, cir, cpr); continue;
        }
        for (Index j = 0; j < q; j++) {
            cir[j] = transposedrow(byd, d, a, ir[j]);
            cpr[j] = pr[j];
        }
        if (q >= sortcutoff) quicksort(cir, cpr, q);
        else insertsort(cir, cpr, q);
    }
}
