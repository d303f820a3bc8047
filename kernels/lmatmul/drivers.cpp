// lmatmuljac on one thread, the reference, and on many, with the same output,
// capacity, growth steps and scratch as one thread and the threaded call's
// own scratch besides.
#include <string.h>

#include <algorithm>
#include <atomic>

#include "kernels/lmatmul/plan.h"

// A threaded call, in four steps, each column read by its plan:
//
// 1. Products, on the threads, ranges cut by J's entries: each column's,
//    checking every row of J. A column that breaks the rules, or products
//    that cannot be counted or held, pass countmost or make too few for a
//    bitmap of the output's rows to pay, hand the call back to one thread
//    (which then does all it would have done alone).
// 2. Counts, on the threads, ranges cut by products: each column's distinct
//    rows, with a bitmap of the output's rows for each thread.
// 3. On the calling thread, in column order: the columns' places from their
//    counts, and every host call one thread makes, at the same point and of
//    the same size: each growth step (or, where exact, one step to the
//    count), the accumulator at the first summing column, the scratch for
//    products that outnumber the free capacity. The columns whose plan puts
//    them on the calling thread are placed here, as one thread places them.
// 4. Place the other columns, on the threads, ranges cut by products, each in
//    its span: a sorted column's products wait in the span, on the stack, or
//    in the thread's scratch, and each thread sums through an accumulator of
//    its own.
//
// So the output, its capacity and one thread's host calls come out the same.
// A threaded call takes the columns' products (8 bytes a column) and a bitmap
// of the output's rows for each thread before one thread's host calls, then an
// accumulator (8 bytes an output row) for each thread but the first, which
// sums through its bitmap, and, where exact, each thread's scratch for sorted
// columns (at most threadsortmost * 32 bytes): at most threads * (rows *
// 8.125 + 131072) bytes and 8 bytes a column more than one thread, rows at
// most summost where a column sums.
struct LMatMulThreads {
    LMatMulShared *shared;
    CscMatrix *C;
    Index *products;      // column i's in products[i + 1]; after step 1, the products before each column
    uint64_t **counting;  // a bitmap of each thread's, all clear between columns
    double **sum;         // each thread's accumulator: its sums
    uint64_t **present;   // and its bitmap
    double *sortblock;    // each thread's scratch for sorted columns, sortmost products a scratch
    Index sortmost;
    bool exact;
    const Index *start;   // the first column of each range, and J.n
    Index *handedback;    // the first column of each range that one thread must place, or J.n
    std::atomic<bool> overran;
};

static Index productsof(const LMatMulThreads &call, Index i) { return call.products[i + 1] - call.products[i]; }

static void productsrange(void *context, Index r, unsigned)
{
    LMatMulThreads &call = *static_cast<LMatMulThreads *>(context);
    call.handedback[r] = call.shared->J.n;
    for (Index i = call.start[r]; i < call.start[r + 1]; i++) {
        bool fits = columnfits(call.shared->J, i);
        ColumnPlan plan = {malformed, 0, each};
        if (fits) plan = plancolumn(*call.shared, i);
        if (!fits || plan.found != countable) {
            call.handedback[r] = i;
            return;
        }
        call.products[i + 1] = plan.products;
    }
}

static void countrange(void *context, Index r, unsigned worker)
{
    LMatMulThreads &call = *static_cast<LMatMulThreads *>(context);
    for (Index i = call.start[r]; i < call.start[r + 1]; i++)
        call.C->jc[i + 1] = countcolumn(*call.shared, i, productsof(call, i), call.counting[worker]);
}

static void placerange(void *context, Index r, unsigned worker)
{
    LMatMulThreads &call = *static_cast<LMatMulThreads *>(context);
    double *block = call.sortblock + 4 * call.sortmost * worker;  // product keys and values, sort keys and values
    Scratch products = {nullptr, reinterpret_cast<Index *>(block), block + call.sortmost, call.sortmost};
    Scratch sort = {nullptr, reinterpret_cast<Index *>(block + 2 * call.sortmost), block + 3 * call.sortmost, call.sortmost};
    LMatMulOwned owned = {*call.C, 0, products, sort, call.sum[worker], call.present[worker], true, false};
    for (Index i = call.start[r]; i < call.start[r + 1]; i++) {
        Index columnproducts = productsof(call, i);
        Placement placement = placementof(*call.shared, i, columnproducts);
        if (placerof(placement, columnproducts, call.exact) == oncallingthread) continue;
        owned.t = call.C->jc[i];
        placecolumn(*call.shared, owned, i, placement, columnproducts);
    }
    if (owned.overran) call.overran.store(true);
}

// Step 3, with owned the calling thread's record. False where the host says
// stop.
static bool placeinorder(LMatMulShared &shared, LMatMulOwned &owned, const LMatMulThreads &call, Poll &poll)
{
    CscMatrix &C = owned.C;
    const CscMatrix &J = shared.J;
    for (Index i = 0; i < J.n; i++) C.jc[i + 1] += C.jc[i];
    if (call.exact && C.jc[J.n] > C.nzmax) shared.memory->grow(shared.memory->context, C, C.jc[J.n]);
    for (Index i = 0; i < J.n; i++) {
        Index h = C.jc[i], columnproducts = productsof(call, i);
        Placement placement = placementof(shared, i, columnproducts);
        if (placerof(placement, columnproducts, call.exact) == oncallingthread) {
            owned.t = h;
            placecolumn(shared, owned, i, placement, columnproducts);
            if (stopnow(poll, columnproducts + 1)) return false;
        } else if (placement == summed) {
            takeaccumulator(shared, owned);
        } else if (placement == sorted && columnproducts > C.nzmax - h) {
            takescratch(owned.productscratch, columnproducts);
        }
        while (C.jc[i + 1] > C.nzmax) growoutput(shared, owned, i);
    }
    return true;
}

// What became of a threaded call: declined, with nothing but the column
// products taken and given back, where one thread must place the call; every
// column placed; stopped on the host's word; or overrun, a column that found
// more entries than its plan's count (a fault of the plan, ended as a failed
// call rather than a write into a neighbour's span).
enum ThreadedCall { declined, placedall, stopped, overrun };

static ThreadedCall lmatmulthreads(LMatMulShared &shared, LMatMulOwned &owned, const Parallel &parallel, Poll &poll)
{
    const CscMatrix &J = shared.J;
    CscMatrix &C = owned.C;
    const Memory &memory = *shared.memory;
    bool exact = memory.exact;
    Index ranges = rangecount(J.n), work = lmatmulwork(shared.A, J);
    unsigned threads = threadsfor(parallel, work, ranges);
    size_t bytes;
    if ((threads == 1 && !exact) || C.m > maxentries || !mappays(C.m, work) || !arraybytes(J.n + 1, sizeof(Index), bytes))
        return declined;
    Index start[mostranges + 1], handedback[mostranges];
    uint64_t *counting[maxthreads], *present[maxthreads];
    double *sum[maxthreads];
    Index *products = static_cast<Index *>(memory.take(memory.context, bytes));
    LMatMulThreads call = {&shared, &C, products, counting, sum, present, nullptr, 0, exact, start, handedback, {false}};
    cutranges(J.jc, J.n, ranges, start);
    bool unstopped = runranges(threads, ranges, productsrange, &call, parallel.interrupted);
    // The sums before each column, and the gates on the call's products: a
    // call of more than countmost places its columns on one thread, which
    // fails as soon as an output that cannot fit grows.
    bool counted = unstopped && *std::min_element(handedback, handedback + ranges) == J.n;
    products[0] = 0;
    for (Index i = 0; counted && i < J.n; i++) counted = !addwraps(products[i], products[i + 1], &products[i + 1]);
    Index total = counted ? products[J.n] : 0, words = bitmapwords(C.m);
    threads = threadsfor(parallel, total, ranges);
    counted = counted && total <= countmost && mappays(C.m, total) && (threads > 1 || exact) &&
              linedbytes(words, threads, bytes);
    shared.counted = counted;
    shared.products = total;
    uint64_t *bitmaps = nullptr;
    if (counted) {
        bitmaps = static_cast<uint64_t *>(memory.take(memory.context, bytes));
        memset(bitmaps, 0, bytes);
        for (unsigned t = 0; t < threads; t++) counting[t] = lineofblock(bitmaps) + linestride(words) * t;
        cutranges(products, J.n, ranges, start);
        unstopped = runranges(threads, ranges, countrange, &call, parallel.interrupted);
    }
    if (counted && unstopped) {
        C.jc[0] = 0;
        unstopped = placeinorder(shared, owned, call, poll);
    }
    if (counted && unstopped) {
        // A column sums: every thread gets an accumulator, those but the
        // first in one block, on lines of their own as the bitmaps are.
        bool sums = owned.sum != nullptr;
        double *sumblock = nullptr;
        if (sums) {
            linedbytes(C.m, threads - 1, bytes);  // C.m at most summost: no wrap
            sumblock = static_cast<double *>(memory.take(memory.context, bytes));
        }
        sum[0] = owned.sum;
        present[0] = owned.present;
        for (unsigned t = 1; t < threads; t++) {
            sum[t] = sums ? lineofblock(sumblock) + linestride(C.m) * (t - 1) : nullptr;
            present[t] = counting[t];
        }
        for (Index i = 0; i < J.n; i++)
            if (placerof(placementof(shared, i, productsof(call, i)), productsof(call, i), exact) == throughthreadscratch)
                call.sortmost = std::max(call.sortmost, productsof(call, i));
        static_assert(sizeof(Index) == sizeof(double), "a scratch block holds keys and values alike");
        if (call.sortmost) {  // at most threadsortmost * 4 * maxthreads elements: no wrap
            arraybytes(4 * call.sortmost * threads, sizeof(double), bytes);
            call.sortblock = static_cast<double *>(memory.take(memory.context, bytes));
        }
        unstopped = runranges(threads, ranges, placerange, &call, parallel.interrupted);
        if (call.sortmost) memory.give(memory.context, call.sortblock);
        if (sums) memory.give(memory.context, sumblock);
    }
    memory.give(memory.context, products);
    if (bitmaps) memory.give(memory.context, bitmaps);
    if (!unstopped) return stopped;
    if (call.overran.load()) return overrun;
    return counted ? placedall : declined;
}

bool lmatmuljac(const CscMatrix &A, const CscMatrix &J, Index nx, CscMatrix &C, const Memory &memory,
                const Parallel &parallel, const LMatMulFound *found)
{
    LMatMulShared shared = {A, J, C.m, nx, makedivider(nx ? nx : 1), rowsofj(A, J, nx), true, false, 0, &memory};
    Poll poll = makepoll(parallel);
    if (found && found->rowschecked) shared.aascends = found->ascends;
    else if (!checkrows(A, shared.aascends, poll)) return false;
    if (found && found->counted) {
        shared.counted = true;
        shared.products = found->products;
    }
    LMatMulOwned owned = {C, 0, {&memory, nullptr, nullptr, 0}, {&memory, nullptr, nullptr, 0}, nullptr, nullptr, false, false};
    ThreadedCall threaded = parallel.threads > 1 ? lmatmulthreads(shared, owned, parallel, poll) : declined;
    if (threaded != declined) {
        releaseowned(shared, owned);
        return threaded == placedall;
    }
    C.jc[0] = 0;
    for (Index i = 0; i < J.n; i++) {
        bool placed = columnfits(J, i);
        ColumnPlan plan = {malformed, 0, each};
        if (placed) {
            plan = plancolumn(shared, i);
            placed = mayplace(shared, owned, plan.found, plan.products, poll);
        }
        if (placed) placecolumn(shared, owned, i, plan.placement, plan.products);
        // The question comes by the column's products, the work it took.
        if (!placed || stopnow(poll, (plan.found == countable ? plan.products : ~Index(0) - 1) + 1)) {
            releaseowned(shared, owned);
            return false;
        }
        C.jc[i + 1] = owned.t;
    }
    releaseowned(shared, owned);
    return true;
}
