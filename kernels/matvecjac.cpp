#include "kernels/kernels.h"
#include "kernels/placeentry.h"

// What a call weighs J's entries with.
struct Weights {
    Index b, m1;
    Divider byb;
    const double *x;
    const int64_t *map;
};

// The key (row, block of x) and the product of J's entry in row o with value
// v; false, with a key after every row, when x stores nothing in the block.
static inline bool weigh(const Weights &w, Index o, double v, Index &key, double &product)
{
    Index q = quotient(w.byb, o), r = o - q * w.b;
    if (w.map && w.map[q] < 0) {
        key = ~Index(0);
        product = 0.0;
        return false;
    }
    key = r * w.m1 + q;
    product = v * (w.map ? w.x[w.map[q]] : w.x[q]);
    return true;
}

// A column of N <= 8 entries: the weighted entries placed by rank, skipped
// ones last. A fixed N lets the loops unroll. Returns the entries kept.
template <int N>
static inline Index weighshort(const Weights &w, const Index *jir, const double *jpr, Index *ir, double *pr)
{
    Index key[N], kept = 0;
    double product[N];
    for (int j = 0; j < N; j++) kept += weigh(w, jir[j], jpr[j], key[j], product[j]);
    placeranked<N>(key, product, ir, pr);
    return kept;
}

// Each column is built in the output's free capacity, which holds at least
// as many entries as the column of J: the weighted entries are laid down with
// the key (row, block of x), sorted by it, and the entries of one row then
// summed in block order, which is J's stored order. The result is the one
// that placing each entry in turn gives, at a cost of k log k for a column of
// k entries whatever order they arrive in.
Index matvecjac(const CscMatrix &J, Index b, const double *x, const int64_t *map, CscMatrix &C,
                const Memory &memory)
{
    Index m1 = b ? J.m / b : 1, count = 0;
    Weights w = {b, m1, makedivider(b ? b : 1), x, map};
    Divider bym1 = makedivider(m1);
    Scratch scratch = {&memory, nullptr, nullptr, 0};
    for (Index i = 0; i < J.n; i++) {
        C.jc[i] = count;
        Index start = J.jc[i], q = J.jc[i + 1] - start, k = 0;
        const Index *jir = J.ir + start;
        const double *jpr = J.pr + start;
        Index *ir = C.ir + count;  // this column's entries
        double *pr = C.pr + count;
        switch (q) {
        case 0: break;
        case 1: k = weighshort<1>(w, jir, jpr, ir, pr); break;
        case 2: k = weighshort<2>(w, jir, jpr, ir, pr); break;
        case 3: k = weighshort<3>(w, jir, jpr, ir, pr); break;
        case 4: k = weighshort<4>(w, jir, jpr, ir, pr); break;
        case 5: k = weighshort<5>(w, jir, jpr, ir, pr); break;
        case 6: k = weighshort<6>(w, jir, jpr, ir, pr); break;
        case 7: k = weighshort<7>(w, jir, jpr, ir, pr); break;
        case 8: k = weighshort<8>(w, jir, jpr, ir, pr); break;
        default:
            for (Index p = 0; p < q; p++) k += weigh(w, jir[p], jpr[p], ir[k], pr[k]);
            sortcolumn(ir, pr, k, J.m ? J.m - 1 : 0, scratch);
        }
        count += sumrows(ir, pr, k, bym1);
    }
    releasescratch(scratch);
    C.jc[J.n] = count;
    return count;
}
