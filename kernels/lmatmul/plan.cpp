// How lmatmuljac places each column of J, decided once, and the counts of a
// call: its products, and the distinct rows of a column or of the output.
//
// The placements, in the order a column's plan tries them (times on the
// kernel alone, bench/kernelbench, measured when each way came in):
//
// | column of J                        | placed by                        | measured                              |
// |------------------------------------|----------------------------------|---------------------------------------|
// | one entry, A's rows ascending      | single: A's column scaled,       | tridiagonal A times an identity J:    |
// |                                    | appended                         | 9.5 ms against 15 one at a time       |
// | fewer than sortfrom products, or   | each: each product at its place  | at 4 products 14.6 against 18.9 ns a  |
// | more than can be counted or held   | among those placed               | product sorted (see sortfrom)         |
// | at least sortfrom products, at     | summed: a running sum and a bit  | A of 1000 rows, 10 a column, times J  |
// | most sumevery output rows for each | for each output row              | of 1000 rows, 5 a column: 34 against  |
// | (summingpays)                      |                                  | 108 ms sorted and merged              |
// | up to 64 entries, each in a block  | sorted, direct: laid down in     | the typical shape (5 entries, Nx =    |
// | of its own, A's rows ascending     | block order, nothing sorted      | 1000): 17 against 31 ms keyed         |
// | any other                          | sorted, keyed: keys (row,        | at 16 products 9.5 to 16.3 against    |
// |                                    | entry), sortcolumn, rows summed  | 14.6 to 24.8 ns a product one by one  |
// | output rows times entries past     | sorted, by row alone: stable     | 1.2e5 products in one column: 1.1 ms, |
// | 2^64                               | mergesort, rows summed           | as 1.2 ms below that limit            |
//
// A threaded call places the sorted columns of at most stackmerge products
// on any thread with their products on the stack, and, where memory is
// exact, those of up to threadsortmost through each thread's scratch; longer
// sorted columns, whose sort may take scratch depending on their products'
// order, on the calling thread, as one thread places them (placerof).
//
// Before any column, lmatmulcount, where the gateway asks for it (a host whose
// trim is a copy), finds the output's count with a bit for each row from
// countfrom to 2^31 products, so that the output is made at its count and
// never grows: the typical shape in Octave's native flavour, 1.38 to 0.99 s.
#include <string.h>

#include "kernels/lmatmul/plan.h"

Index rowsofj(const CscMatrix &A, const CscMatrix &J, Index nx)
{
    Index rows;  // where nx*Na wraps, k = w div nx stays below Na for every w
    if (multiplywraps(nx, A.n, &rows) || rows > J.m) rows = J.m;
    return rows;
}

// The loops of a pass read the fields they need into locals first: a store
// through a reference, or the interrupt's call, may name any array, and the
// loop would read every field again for each entry (a third of a pass's
// instructions on columns of one entry).
bool countproducts(const CscMatrix &A, const CscMatrix &J, Index nx, const Divider &bynx, Index &products, Poll &poll)
{
    const Index *ajc = A.jc, *jir = J.ir;
    const Index rows = rowsofj(A, J, nx), end = J.jc[J.n];
    const Divider by = bynx;
    Index total = 0, p = 0;
    for (; p < end; p++) {  // J's entries as one run, whatever its column starts
        if (jir[p] >= rows) break;
        Index k = columnofa(by, nx, jir[p]), len = ajc[k + 1] - ajc[k];
        if (addwraps(total, len, &total)) total = ~Index(0);
        if (stopnow(poll, len + 1)) break;
    }
    products = total;
    return p == end;
}

// A block of columns between two questions of the interrupt, whose call the
// compiler must assume may change any array: asked after each column, it
// cost a third of the pass's instructions on columns of one entry.
bool checkcolumns(const CscMatrix &A, Index first, Index last, bool &ascends, Poll &poll)
{
    const Index *jc = A.jc, *ir = A.ir;
    const Index m = A.m, end = jc[A.n], block = 4096;
    bool ascending = true;
    for (Index k0 = first; k0 < last; k0 += block) {
        Index k1 = last - k0 < block ? last : k0 + block;
        for (Index k = k0; k < k1; k++) {
            Index from = jc[k], to = jc[k + 1];
            if (from > to || to > end) return false;  // columnfits
            if (to - from == 1) {                     // a column of one entry, as in a permutation or a diagonal
                if (ir[from] >= m) return false;
                continue;
            }
            // One unsigned comparison a row while the rows ascend below m: a
            // row below next (one past the row before it) wraps past m - next.
            for (Index s = from, next = 0; s < to; s++) {
                Index r = ir[s];
                if (r - next >= m - next) {
                    if (r >= m) return false;
                    ascending = false;
                }
                next = r + 1;
            }
        }
        if (stopnow(poll, jc[k1] - jc[k0] + k1 - k0)) return false;
    }
    ascends = ascending;
    return true;
}

bool checkrows(const CscMatrix &A, bool &ascends, Poll &poll) { return checkcolumns(A, 0, A.n, ascends, poll); }

Placer placerof(Placement placement, Index products, bool exact)
{
    if (placement != sorted || products <= stackmerge) return onanythread;
    return exact && products <= threadsortmost ? throughthreadscratch : oncallingthread;
}

bool countcall(LMatMulShared &shared, Poll &poll)
{
    shared.counted = countproducts(shared.A, shared.J, shared.nx, shared.bynx, shared.products, poll);
    return shared.counted;
}

// True where A's rows ascend and the column's entries, at most directmost of
// them, lie in blocks of their own: no two products meet on a row, and the
// count is the products (the typical shape, whose count then costs nothing),
// found on the way.
static const Index directmost = 8;
static bool productsdistinct(const LMatMulShared &shared, Index i, Index &products)
{
    const CscMatrix &A = shared.A, &J = shared.J;
    Index len = J.jc[i + 1] - J.jc[i], block[directmost], k;
    if (!shared.aascends || len > directmost) return false;
    products = 0;
    for (Index j = 0; j < len; j++) {
        block[j] = blockof(shared.bynx, shared.nx, J.ir[J.jc[i] + j], k);
        products += A.jc[k + 1] - A.jc[k];
        for (Index e = 0; e < j; e++)
            if (block[e] == block[j]) return false;
    }
    return true;
}

Index countcolumn(const LMatMulShared &shared, Index i, uint64_t *bitmap, Index &products)
{
    if (productsdistinct(shared, i, products)) return products;
    // Locals, as in countproducts: a store into the bitmap may name any array.
    const Index *ajc = shared.A.jc, *air = shared.A.ir, *jir = shared.J.ir;
    const Index am = shared.A.m, nx = shared.nx, from = shared.J.jc[i], to = shared.J.jc[i + 1];
    const Divider bynx = shared.bynx;
    Index count = 0, made = 0;
    auto mark = [&](Index k, Index first) {
        Index end = ajc[k + 1];
        made += end - ajc[k];
        for (Index s = ajc[k]; s < end; s++) count += markrow(bitmap, first + air[s]);
    };
    if (nx == 1) {  // the plain product A*J, a branch less an entry (the compiler keeps it in the loop)
        for (Index p = from; p < to; p++) mark(jir[p], 0);
    } else {
        for (Index p = from; p < to; p++) {
            Index k, b = blockof(bynx, nx, jir[p], k);
            mark(k, b * am);
        }
    }
    products = made;
    // The bits are cleared where they were set, or, where the products
    // outnumber the bitmap's words, all at once.
    Index words = bitmapwords(shared.rows);
    if (made >= words) {
        memset(bitmap, 0, words * sizeof(uint64_t));
        return count;
    }
    for (Index p = from; p < to; p++) {
        Index k, first = blockof(bynx, nx, jir[p], k) * am;
        for (Index s = ajc[k]; s < ajc[k + 1]; s++) bitmap[(first + air[s]) / 64] = 0;
    }
    return count;
}

bool lmatmulcount(const CscMatrix &A, const CscMatrix &J, Index nx, Index rows, const Memory &memory,
                  const Parallel &parallel, Index &count, LMatMulFound *found)
{
    if (found) *found = LMatMulFound{false, 0, false, false};
    Divider bynx = makedivider(nx ? nx : 1);
    Index products;
    bool ascending;
    Poll poll = makepoll(parallel);
    if (!countproducts(A, J, nx, bynx, products, poll)) return false;
    if (found) {
        found->counted = true;
        found->products = products;
    }
    // Counting costs a pass over the products: it is done for up to 2^31 of
    // them, so that a call whose output cannot fit fails as soon as it grows.
    if (products < countfrom || products > countmost || !mappays(rows, products)) return false;
    if (!checkrows(A, ascending, poll)) return false;  // the bits hold the output's rows alone
    if (found) {
        found->rowschecked = true;
        found->ascends = ascending;
    }
    for (Index i = 0; i < J.n; i++)
        if (!columnfits(J, i)) return false;
    // A bit for each output row, all clear between columns: at 1e6 rows it
    // stays in the cache where a marker of 8 bytes a row did not. Measured in
    // Octave at one thread, a random A of 1e6 by 1e6 times a J of 5 entries
    // a column, three calls and their inputs: the count took 17.8% of the
    // run's samples with the marker, 13.9% with the bits.
    LMatMulShared shared = {A, J, rows, nx, bynx, rowsofj(A, J, nx), ascending, true, products, &memory};
    Index words = bitmapwords(rows);
    uint64_t *bitmap = static_cast<uint64_t *>(memory.take(memory.context, words * sizeof(uint64_t)));
    memset(bitmap, 0, words * sizeof(uint64_t));
    count = 0;
    bool stopped = false;
    for (Index i = 0; !stopped && i < J.n; i++) {
        Index made;
        if (ascending && J.jc[i + 1] - J.jc[i] == 1) {  // one entry: its products are distinct rows
            Index k = columnofa(bynx, nx, J.ir[J.jc[i]]);
            made = A.jc[k + 1] - A.jc[k];
            count += made;
        } else {
            count += countcolumn(shared, i, bitmap, made);  // countable: the call's total is at most countmost
        }
        stopped = stopnow(poll, made + J.jc[i + 1] - J.jc[i] + 1);
    }
    memory.give(memory.context, bitmap);
    return !stopped;
}

Index lmatmulwork(const CscMatrix &A, const CscMatrix &J)
{
    Index perentry = A.n && A.jc[A.n] > A.n ? A.jc[A.n] / A.n : 1, work;
    return multiplywraps(J.jc[J.n], perentry, &work) ? ~Index(0) : work;
}
