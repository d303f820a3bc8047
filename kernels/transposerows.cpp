#include "kernels/divider.h"
#include "kernels/kernels.h"

// A column of N <= 8 entries, moved and sorted in one go: each entry goes
// straight to the place that the count of the keys before it names, which is
// the stable order insertsort gives. A fixed N lets the loops unroll, so no
// branch depends on the data or on the column's length.
template <int N>
static inline void transposeshort(const Index *ir, const double *pr, const Divider &byd, Index d, Index a, Index *cir,
                                  double *cpr)
{
    Index key[N];
    for (int j = 0; j < N; j++) {
        Index s = quotient(byd, ir[j]);
        key[j] = (ir[j] - s * d) * a + s;  // element (e mod d, e div d) of X, transposed
    }
    for (int j = 0; j < N; j++) {
        Index rank = 0;
        for (int k = 0; k < N; k++) rank += (key[k] < key[j]) | ((key[k] == key[j]) & (k < j));
        cir[rank] = key[j];
        cpr[rank] = pr[j];
    }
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
            Index s = quotient(byd, ir[j]);
            cir[j] = (ir[j] - s * d) * a + s;
            cpr[j] = pr[j];
        }
        if (q >= sortcutoff) quicksort(cir, cpr, q);
        else insertsort(cir, cpr, q);
    }
}
