// The placements of a column of J (the table at the top of plan.cpp): each
// writes column i's entries from owned.t, growing the output where owned is
// not spanned and staying in the column's span where it is.
#include <string.h>

#include "kernels/lmatmul/plan.h"

// Scales the capacity plus one by (NJ + 1)/(i + 1): a large step early on,
// a step close to the columns' average late. It never passes the call's
// total of products (found by mayplace before a column that may need a
// step), which bounds the count: the rule extrapolates from the
// columns done and would otherwise ask, in column 0, for NJ + 1 times what
// fits. A step is taken only when an entry is about to be placed, so both
// the rule and the total gain at least one. Where the product would wrap,
// the rule asks for the largest Index, which no memory can give: the call
// ends there unless the total is smaller.
void growoutput(const LMatMulShared &shared, LMatMulOwned &owned, Index i)
{
    CscMatrix &C = owned.C;
    Index next;
    if (multiplywraps(C.nzmax + 1, C.n + 1, &next)) next = ~Index(0);
    else next /= i + 1;
    shared.memory->grow(shared.memory->context, C, next < shared.products ? next : shared.products);
}

// Places column i's products one at a time, each at its place among the rows
// placed so far, growing the blocks right before an entry would not fit.
static void placeeach(const LMatMulShared &shared, LMatMulOwned &owned, Index i)
{
    const CscMatrix &A = shared.A, &J = shared.J;
    CscMatrix &C = owned.C;
    Index h = owned.t, t = h;
    for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
        Index k, b = blockof(shared.bynx, shared.nx, J.ir[p], k);
        double vj = J.pr[p];
        for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
            Index q = b * A.m + A.ir[s];
            double product = vj * A.pr[s];
            Index at = findplace(C.ir + h, t - h, q);
            if (at < t - h && C.ir[h + at] == q) {
                C.pr[h + at] = product + C.pr[h + at];
                continue;
            }
            if (!makeroom(shared, owned, i, t + 1)) return;
            insertat(C.ir + h, C.pr + h, t - h, at, q, product);
            t++;
        }
    }
    owned.t = t;
}

// Places column i's products all at once: each laid down with the key
// (output row, position of its entry of J), sorted by it, and the products of
// one row summed in that order, which is the order they were generated in.
// Where that key would pass 2^64, the key is the output row alone, the
// products are laid down in the order they are generated in and sorted
// stably, which sums them in the same order. The growth steps that placing
// them one by one takes follow, with the same capacities. Needs room for the
// column's products: the free capacity (a spanned column's own span), or
// scratch when they outnumber it; a spanned column of at most stackmerge
// products takes the stack for it, a longer one its thread's scratch, which
// has room for its products.
static void placesorted(const LMatMulShared &shared, LMatMulOwned &owned, Index i, Index products)
{
    const CscMatrix &A = shared.A, &J = shared.J;
    CscMatrix &C = owned.C;
    Index h = owned.t, ids;
    Index stackkey[stackmerge];
    double stackvalue[stackmerge];
    bool inplace = products <= (owned.spanned ? C.jc[i + 1] : C.nzmax) - h;  // else the products wait elsewhere
    bool onstack = !inplace && owned.spanned && products <= stackmerge;
    if (!inplace && !onstack && owned.spanned && products > owned.productscratch.cap) {
        owned.overran = true;  // the plan gave this thread no room for them
        return;
    }
    if (!inplace && !owned.spanned) takescratch(owned.productscratch, products);
    Index *key = inplace ? C.ir + h : onstack ? stackkey : owned.productscratch.key;
    double *value = inplace ? C.pr + h : onstack ? stackvalue : owned.productscratch.value;
    Index start = J.jc[i], entries = J.jc[i + 1] - start, n = 0;
    bool bykey = !multiplywraps(C.m, entries, &ids);
    Index minor = bykey ? entries : 1;
    // The products of one entry of J come as an ascending run when A's rows
    // ascend, and entries of J in different blocks of X land in different
    // blocks of the output; laid down in the order of their blocks, such runs
    // are sorted already. Columns of J of up to 64 entries (a stack buffer's
    // worth) are put in that order first; longer ones are sorted as they come.
    const Index orderfrom = 64;
    Index order[orderfrom], block[orderfrom];
    bool ordered = bykey && entries <= orderfrom;
    for (Index j = 0; ordered && j < entries; j++) {
        Index k, b = blockof(shared.bynx, shared.nx, J.ir[start + j], k), at = j;
        for (; at > 0 && block[at - 1] > b; at--) {
            block[at] = block[at - 1];
            order[at] = order[at - 1];
        }
        block[at] = b;
        order[at] = j;
    }
    // Where every entry lies in a block of its own and A's rows ascend, the
    // products laid down in block order are the column itself: no two meet
    // on a row, and nothing is keyed, sorted or summed.
    bool direct = ordered && shared.aascends;
    for (Index e = 1; direct && e < entries; e++) direct = block[e - 1] != block[e];
    bool keyed = bykey && !direct;
    for (Index e = 0; e < entries; e++) {
        Index j = ordered ? order[e] : e;
        Index k, first = blockof(shared.bynx, shared.nx, J.ir[start + j], k) * A.m;
        double vj = J.pr[start + j];
        for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
            Index row = first + A.ir[s];
            key[n] = keyed ? row * entries + j : row;
            value[n++] = vj * A.pr[s];
        }
    }
    Index placed = n;
    if (!direct) {
        if (bykey) sortcolumn(key, value, n, C.m * entries - 1, owned.sortscratch);
        else mergesort(key, value, n, owned.sortscratch);
        placed = sumrows(key, value, n, makedivider(minor));
    }
    if (!makeroom(shared, owned, i, h + placed)) return;
    if (!inplace) {
        memcpy(C.ir + h, key, placed * sizeof(Index));
        memcpy(C.pr + h, value, placed * sizeof(double));
    }
    owned.t = h + placed;
}

// A bitmap of rows bits from memory, all clear.
static uint64_t *takebitmap(const Memory &memory, Index rows)
{
    Index words = bitmapwords(rows);
    uint64_t *bits = static_cast<uint64_t *>(memory.take(memory.context, words * sizeof(uint64_t)));
    memset(bits, 0, words * sizeof(uint64_t));
    return bits;
}

void takeaccumulator(const LMatMulShared &shared, LMatMulOwned &owned)
{
    if (owned.sum) return;
    owned.sum = static_cast<double *>(shared.memory->take(shared.memory->context, owned.C.m * sizeof(double)));
    owned.present = takebitmap(*shared.memory, owned.C.m);
}

// Places column i's products by summing them through the accumulator, a sum
// for each output row with a bit that tells whether the column has reached
// it: the first product of a row is stored unchanged, each later one added as
// product + sum, in the order they are generated in. The bitmap read in
// order gives the distinct rows sorted, each bit cleared as it is read. The
// accumulator is taken at the first column that sums, for the rest of the
// call.
static void placesummed(const LMatMulShared &shared, LMatMulOwned &owned, Index i)
{
    takeaccumulator(shared, owned);
    // Copies: a store into the accumulator may name any array, and each entry
    // of J would read the records again.
    const CscMatrix A = shared.A, J = shared.J;
    const Index nx = shared.nx, end = J.jc[i + 1];
    const Divider bynx = shared.bynx;
    CscMatrix &C = owned.C;
    double *sum = owned.sum;
    uint64_t *present = owned.present;
    Index distinct = 0;
    auto add = [&](Index k, Index first, double v) {
        distinct += accumulate(A, A.jc[k], A.jc[k + 1], first, 1, v, sum, present, nullptr);
    };
    if (nx == 1) {  // as in countcolumn
        for (Index p = J.jc[i]; p < end; p++) add(J.ir[p], 0, J.pr[p]);
    } else {
        for (Index p = J.jc[i]; p < end; p++) {
            Index k, b = blockof(bynx, nx, J.ir[p], k);
            add(k, b * A.m, J.pr[p]);
        }
    }
    Index h = owned.t;
    bool fits = makeroom(shared, owned, i, h + distinct);  // the bits are cleared all the same
    readsums(present, sum, distinct, fits ? C.ir + h : nullptr, C.pr + h);
    if (fits) owned.t = h + distinct;
}

void placeproducts(const LMatMulShared &shared, LMatMulOwned &owned, Index i, Placement placement, Index products)
{
    if (placement == each) placeeach(shared, owned, i);
    else if (placement == summed) placesummed(shared, owned, i);
    else placesorted(shared, owned, i, products);
}

void releaseowned(const LMatMulShared &shared, LMatMulOwned &owned)
{
    releasescratch(owned.productscratch);
    releasescratch(owned.sortscratch);
    if (!owned.sum) return;
    shared.memory->give(shared.memory->context, owned.sum);
    shared.memory->give(shared.memory->context, owned.present);
}
