#include <algorithm>

#include "kernels/column.h"
#include "kernels/columnwise.h"
#include "kernels/kernels.h"

// What a call weighs J's entries with.
struct Weights {
    Index b, m1;
    Divider byb;
    const double *x;
    bool sparse;
    const int64_t *map;  // sparse x: the position of its entry in each row, or -1; else its stored rows
    const Index *xir;
    Index xnz;
};

// The position of a sparse x's stored entry in row block, or -1.
static inline int64_t positionof(const Weights &w, Index block)
{
    if (w.map) return w.map[block];
    const Index *at = std::lower_bound(w.xir, w.xir + w.xnz, block);
    return at != w.xir + w.xnz && *at == block ? at - w.xir : -1;
}

// The output row o mod b (or, with bykey, the key (row, block of x)) and the
// product of J's entry in row o with value v; false, with a key after every
// row, when x stores nothing in the block.
template <bool bykey>
static inline bool weigh(const Weights &w, Index o, double v, Index &key, double &product)
{
    Index block = quotient(w.byb, o), r = o - block * w.b;
    int64_t s = w.sparse ? positionof(w, block) : static_cast<int64_t>(block);
    if (s < 0) {
        key = ~Index(0);
        product = 0.0;
        return false;
    }
    key = bykey ? r * w.m1 + block : r;
    product = v * w.x[s];
    return true;
}

// Each column is built in the output's free capacity, which holds at least
// as many entries as the column of J: the weighted entries are laid down with
// the key (row, block of x), sorted by it, and the entries of one row then
// summed in block order, which is J's stored order. The result is the one
// that placing each entry in turn gives, at a cost of k log k for a column of
// k entries whatever order they arrive in.
//
// J's rows are checked against its row count before any is used to read x:
// false at the first that is not below it. Their order within a column does
// not matter.
//
// A column of at most stackmerge entries sorts without scratch, so any
// thread may build it; longer ones are left to the calling thread, which
// alone touches scratch.
static_assert(radixfrom > stackmerge, "a column the workers sort takes no scratch");

static bool weighcolumns(const CscMatrix &J, const Weights &w, CscMatrix &C, Scratch &scratch, const Parallel &parallel)
{
    Divider bym1 = makedivider(w.m1);
    return columnwise(J, C, parallel, scratch.memory, stackmerge, [&](Index i, Index *ir, double *pr, Index &count) {
        Index start = J.jc[i], len = J.jc[i + 1] - start, kept = 0;
        const Index *jir = J.ir + start;
        const double *jpr = J.pr + start;
        // A short column: weighed and placed by the rank of its output row,
        // skipped entries last. The ranking is stable, so the entries of one
        // row stay in J's order, which is block order; where no two rows are
        // equal (most columns), there is nothing to sum.
        bool bad = false;
        bool placed = placeshort(len, [&](auto n) {
            constexpr int N = decltype(n)::value;
            for (int j = 0; j < N; j++) bad |= jir[j] >= J.m;
            if (bad) return;
            Index row[N];
            double product[N];
            for (int j = 0; j < N; j++) kept += weigh<false>(w, jir[j], jpr[j], row[j], product[j]);
            placeranked<N>(row, product, ir, pr);
        });
        if (bad) return false;
        if (placed) {
            Index equal = 0;
            for (Index e = 1; e < kept; e++) equal |= ir[e - 1] == ir[e];
            count = equal ? sumequal(ir, pr, kept) : kept;
            return true;
        }
        for (Index p = 0; p < len; p++) {
            if (jir[p] >= J.m) return false;
            kept += weigh<true>(w, jir[p], jpr[p], ir[kept], pr[kept]);
        }
        sortcolumn(ir, pr, kept, J.m ? J.m - 1 : 0, scratch);
        count = sumrows(ir, pr, kept, bym1);
        return true;
    });
}

bool matvecjac(const CscMatrix &J, const ConstVector &x, CscMatrix &C, const Memory &memory, const Parallel &parallel)
{
    Index b = C.m, m1 = x.m;
    int64_t *map = nullptr;
    bool wellformed = true;
    if (x.sparse && mappays(m1, J.jc[J.n])) {
        map = static_cast<int64_t *>(memory.take(memory.context, m1 * sizeof(int64_t)));
        wellformed = positionmap(map, m1, x.ir, x.jc[1]);
    }
    Weights w = {b, m1, makedivider(b ? b : 1), static_cast<const double *>(x.x), x.sparse, map, x.ir,
                 x.sparse ? x.jc[1] : 0};
    Scratch scratch = {&memory, nullptr, nullptr, 0};
    wellformed = wellformed && weighcolumns(J, w, C, scratch, parallel);
    releasescratch(scratch);
    if (map) memory.give(memory.context, map);
    return wellformed;
}
