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
//    checking every row of J, after A's rows (where not checked yet) and
//    before the products' sums, all on one crew (firststeps). A column that
//    breaks the rules, or products that cannot be counted or held, pass
//    countmost or make too few for a bitmap of the output's rows to pay,
//    hand the call back to one thread (which then does all it would have
//    done alone).
// 2. Counts, on the threads, ranges cut by products: each column's distinct
//    rows, with a bitmap of the output's rows for each thread, and their sums
//    within the range; and what step 3 must know of the range (RangeFacts).
//    Where every column is placed single, the counts are the products.
// 3. On the calling thread, in range order: each range's place, and every
//    host call one thread makes, at the same point and of the same size:
//    each growth step (or, where exact, one step to the count), the
//    accumulator at the first summing column, the scratch for products that
//    outnumber the free capacity. The columns whose plan puts them on the
//    calling thread are placed here, as one thread places them. Only a range
//    that holds such a column or host call is walked column by column: on one
//    thread, a loop over every column took the stencil A times an identity
//    (1e6 columns) 8.8 of its 27 ms at 14 threads.
// 4. Place the other columns, on the threads, ranges cut by products, each in
//    its span, once the range's place is added to the starts of its columns
//    that step 3 did not walk: a sorted column's products wait in the span,
//    on the stack, or in the thread's scratch, and each thread sums through
//    an accumulator of its own.
//
// So the output, its capacity and one thread's host calls come out the same.
// A threaded call takes the columns' products (8 bytes a column) and a bitmap
// of the output's rows for each thread before one thread's host calls, then an
// accumulator (8 bytes an output row) for each thread but the first, which
// sums through its bitmap, and, where exact, each thread's scratch for sorted
// columns (at most threadsortmost * 32 bytes): at most threads * (rows *
// 8.125 + 131072) bytes and 8 bytes a column more than one thread, rows at
// most summost where a column sums.

// What step 2 finds of a range of columns for step 3, and step 3 for step 4.
struct RangeFacts {
    Index count;     // the range's entries
    Index reach;     // the most of a thread's sorted column's start within the range plus its products
    Index sortmost;  // the most products of a column placed through the thread's scratch
    bool oncalling;  // a column is placed on the calling thread
    bool sums;       // a column sums
    bool walked;     // step 3 walked the range: its columns' starts are the output's
};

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
    Index *before;        // the products of each range's columns in step 1, then the products before the range
    bool *allsingle;      // each column of the range in step 1 is placed single
    bool plain;           // every column is: each column's count is its products, and step 2 is not run
    RangeFacts *facts;    // of each range
    std::atomic<bool> overran;
};

static Index productsof(const LMatMulThreads &call, Index i) { return call.products[i + 1] - call.products[i]; }

static void productsrange(void *context, Index r, unsigned)
{
    LMatMulThreads &call = *static_cast<LMatMulThreads *>(context);
    call.handedback[r] = call.shared->J.n;
    call.before[r] = 0;  // where the range hands the call back
    call.allsingle[r] = false;
    Index own = 0;       // summed here, stored once: the ranges' sums share lines
    bool singles = true;
    for (Index i = call.start[r]; i < call.start[r + 1]; i++) {
        bool fits = columnfits(call.shared->J, i);
        ColumnPlan plan = {malformed, 0, each};
        if (fits) plan = plancolumn(*call.shared, i);
        if (!fits || plan.found != countable) {
            call.handedback[r] = i;
            return;
        }
        call.products[i + 1] = plan.products;
        if (addwraps(own, plan.products, &own)) own = ~Index(0);
        singles = singles && plan.placement == single;
    }
    call.before[r] = own;
    call.allsingle[r] = singles;
}

// The products before each column: the range's own added to those before it.
static void prefixrange(void *context, Index r, unsigned)
{
    LMatMulThreads &call = *static_cast<LMatMulThreads *>(context);
    Index *products = call.products, sum = call.before[r];  // the call's total does not wrap
    for (Index i = call.start[r]; i < call.start[r + 1]; i++) products[i + 1] = sum += products[i + 1];
}

// Each column's count, summed within the range from its start: C.jc holds
// the range's own starts until step 3 or 4 adds the range's place.
static void countrange(void *context, Index r, unsigned worker)
{
    LMatMulThreads &call = *static_cast<LMatMulThreads *>(context);
    const LMatMulShared &shared = *call.shared;
    RangeFacts facts = {0, 0, 0, false, false, false};
    for (Index i = call.start[r]; i < call.start[r + 1]; i++) {
        Index products = productsof(call, i), counted;  // countcolumn finds the same products again
        Placement placement = placementof(shared, i, products);
        Index count = placement == single ? products : countcolumn(shared, i, call.counting[worker], counted);
        Placer placer = placerof(placement, products, call.exact);
        facts.oncalling = facts.oncalling || placer == oncallingthread;
        facts.sums = facts.sums || placement == summed;
        if (placement == sorted && placer != oncallingthread) facts.reach = std::max(facts.reach, facts.count + products);
        if (placer == throughthreadscratch) facts.sortmost = std::max(facts.sortmost, products);
        facts.count += count;
        call.C->jc[i + 1] = facts.count;
    }
    call.facts[r] = facts;
}

static void placerange(void *context, Index r, unsigned worker)
{
    LMatMulThreads &call = *static_cast<LMatMulThreads *>(context);
    double *block = call.sortblock + 4 * call.sortmost * worker;  // product keys and values, sort keys and values
    Scratch products = {nullptr, reinterpret_cast<Index *>(block), block + call.sortmost, call.sortmost};
    Scratch sort = {nullptr, reinterpret_cast<Index *>(block + 2 * call.sortmost), block + 3 * call.sortmost, call.sortmost};
    LMatMulOwned owned = {*call.C, 0, products, sort, call.sum[worker], call.present[worker], true, false};
    Index from = call.start[r], to = call.start[r + 1], *jc = call.C->jc;
    if (!call.facts[r].walked)
        for (Index i = from + 1; i < to; i++) jc[i] = call.plain ? call.products[i] : jc[i] + jc[from];
    for (Index i = from; i < to; i++) {
        Index columnproducts = productsof(call, i);
        Placement placement = placementof(*call.shared, i, columnproducts);
        if (placerof(placement, columnproducts, call.exact) == oncallingthread) continue;
        owned.t = call.C->jc[i];
        placecolumn(*call.shared, owned, i, placement, columnproducts);
    }
    if (owned.overran) call.overran.store(true);
}

// Step 3, with owned the calling thread's record, over the ranges of step 2.
// A range is walked where it holds a column placed here, the first summing
// column, or a column at which the one-thread loop would grow the output or
// take scratch for a sorted column's products: none where the range ends
// within the capacity and its sorted columns' products fit, as the capacity
// only grows. False where the host says stop.
static bool placeinorder(LMatMulShared &shared, LMatMulOwned &owned, LMatMulThreads &call, Index ranges, Poll &poll)
{
    CscMatrix &C = owned.C;
    Index total = 0, offset = 0;  // at most the call's products, at most countmost: no wrap
    for (Index r = 0; r < ranges; r++) total += call.facts[r].count;
    if (call.exact && total > C.nzmax) shared.memory->grow(shared.memory->context, C, total);
    for (Index r = 0; r < ranges; r++) {
        RangeFacts &facts = call.facts[r];
        facts.walked = facts.oncalling || (facts.sums && !owned.sum) ||
                       offset + std::max(facts.reach, facts.count) > C.nzmax;
        for (Index i = call.start[r]; facts.walked && i < call.start[r + 1]; i++) {
            C.jc[i + 1] = call.plain ? call.products[i + 1] : C.jc[i + 1] + offset;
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
        offset += facts.count;
        C.jc[call.start[r + 1]] = offset;
    }
    return true;
}

// checkrows on the threads parallel allows (on crew where not NULL), over
// ranges of A's columns cut by its entries, each range's answers apart: on one thread, reading A took
// a large call's calling thread a fifth of its time (the stencil A times an
// identity at 14 threads, 5.5 of 27 ms).
struct RowsCheck {
    const CscMatrix *A;
    Index start[mostranges + 1];
    bool fits[mostranges], ascends[mostranges];
};

static void checkrange(void *context, Index r, unsigned)
{
    RowsCheck &check = *static_cast<RowsCheck *>(context);
    Poll none = {nullptr, pollevery};  // the calling thread asks the interrupt between ranges
    check.fits[r] = checkcolumns(*check.A, check.start[r], check.start[r + 1], check.ascends[r], none);
}

static unsigned checkthreads(const CscMatrix &A, const Parallel &parallel)
{
    Index work;
    if (addwraps(A.jc[A.n], A.n, &work)) work = ~Index(0);
    return threadsfor(parallel, work, rangecount(A.n));
}

static bool checkrowsfor(const CscMatrix &A, bool &ascends, const Parallel &parallel, Poll &poll, Crew *crew)
{
    Index ranges = rangecount(A.n);
    unsigned threads = checkthreads(A, parallel);
    if (threads == 1) return checkrows(A, ascends, poll);
    RowsCheck check;
    check.A = &A;
    cutranges(A.jc, A.n, ranges, check.start);
    bool ran = crew ? runstep(*crew, threads, ranges, checkrange, &check, parallel.interrupted, false)
                    : runranges(threads, ranges, checkrange, &check, parallel.interrupted);
    if (!ran) return false;
    ascends = true;
    for (Index r = 0; r < ranges; r++) {
        if (!check.fits[r]) return false;
        ascends = ascends && check.ascends[r];
    }
    return true;
}

// What became of a threaded call: declined, with nothing but the column
// products taken and given back, where one thread must place the call; every
// column placed; refused, a row of A past its rows or a column past its
// count; stopped on the host's word; or overrun, a column that found more
// entries than its plan's count (a fault of the plan, ended as a failed call
// rather than a write into a neighbour's span).
enum ThreadedCall { declined, placedall, refused, stopped, overrun };

// Step 1 on one crew, with A's rows first where they are still to be
// checked, and the sums of the products: no host call comes between them, so
// that the workers live from the first to the last. Between other steps the
// calling thread takes blocks from the host, whose failure may end the call
// inside the host's allocator, where no worker may be left running: each of
// those steps makes and joins its own.
struct FirstSteps {
    LMatMulThreads *call;
    const Parallel *parallel;
    Poll *poll;
    unsigned threads;
    Index ranges;
    bool checkrows;  // A's rows are to be checked
    bool rowsfit, unstopped, counted;
    Index total;
};

static void firststeps(Crew &crew, void *context)
{
    FirstSteps &f = *static_cast<FirstSteps *>(context);
    LMatMulThreads &call = *f.call;
    LMatMulShared &shared = *call.shared;
    const CscMatrix &J = shared.J;
    f.rowsfit = !f.checkrows || checkrowsfor(shared.A, shared.aascends, *f.parallel, *f.poll, &crew);
    if (!f.rowsfit) return;
    f.unstopped = runstep(crew, f.threads, f.ranges, productsrange, &call, f.parallel->interrupted, false);
    // The sums before each column, and the gates on the call's products: a
    // call of more than countmost places its columns on one thread, which
    // fails as soon as an output that cannot fit grows. On one thread the
    // sums took a call of 1e6 columns 0.8 to 1.1 ms (a dependent add a
    // column, on 8 MB that other threads wrote).
    bool wraps = false;
    f.counted = f.unstopped && *std::min_element(call.handedback, call.handedback + f.ranges) == J.n;
    f.total = 0;
    for (Index r = 0; r < f.ranges; r++) {
        Index own = call.before[r];
        call.before[r] = f.total;
        wraps = addwraps(f.total, own, &f.total) || wraps;
    }
    call.products[0] = 0;
    f.counted = f.counted && !wraps;
    if (f.counted) {
        f.unstopped = runstep(crew, f.threads, f.ranges, prefixrange, &call, f.parallel->interrupted, true);
        f.counted = f.unstopped;
    }
    if (!f.counted) f.total = 0;
}

// A call past the threshold on the threads, where its shape lets them;
// rowschecked says whether A's rows are checked, and becomes true once they
// are.
static ThreadedCall lmatmulthreads(LMatMulShared &shared, LMatMulOwned &owned, const Parallel &parallel, Poll &poll,
                                   bool &rowschecked)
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
    Index start[mostranges + 1], handedback[mostranges], before[mostranges];
    bool allsingle[mostranges];
    RangeFacts facts[mostranges];
    uint64_t *counting[maxthreads], *present[maxthreads];
    double *sum[maxthreads];
    Index *products = static_cast<Index *>(memory.take(memory.context, bytes));
    LMatMulThreads call = {&shared, &C, products, counting, sum, present, nullptr, 0, exact, start, handedback, before, allsingle, false, facts, {false}};
    FirstSteps first = {&call, &parallel, &poll, threads, ranges, !rowschecked, false, false, false, 0};
    cutranges(J.jc, J.n, ranges, start);
    withcrew(std::max(threads, rowschecked ? 1u : checkthreads(shared.A, parallel)), firststeps, &first);
    rowschecked = rowschecked || first.rowsfit;
    if (!first.rowsfit) {
        memory.give(memory.context, products);
        return refused;
    }
    bool unstopped = first.unstopped, counted = first.counted;
    Index total = first.total, words = bitmapwords(C.m);
    threads = threadsfor(parallel, total, ranges);
    counted = counted && total <= countmost && mappays(C.m, total) && (threads > 1 || exact) &&
              linedbytes(words, threads, bytes);
    shared.counted = counted;
    shared.products = total;
    uint64_t *bitmaps = nullptr;
    // Where every column is placed single (A times an identity), the counts
    // are the products and what step 3 must know of a range is its products:
    // no bitmaps (nothing counts or sums) and a step less, which took 0.7 to
    // 0.9 ms of 9 at 14 threads (the stencil A times an identity of 1e6
    // columns), the bitmaps' fresh pages 0.2 ms more.
    call.plain = counted && std::all_of(allsingle, allsingle + ranges, [](bool b) { return b; });
    for (unsigned t = 0; t < threads; t++) counting[t] = nullptr;
    if (counted && !call.plain) {
        bitmaps = static_cast<uint64_t *>(memory.take(memory.context, bytes));
        memset(bitmaps, 0, bytes);
        for (unsigned t = 0; t < threads; t++) counting[t] = lineofblock(bitmaps) + linestride(words) * t;
    }
    if (counted) {
        cutranges(products, J.n, ranges, start);
        for (Index r = 0; call.plain && r < ranges; r++)
            facts[r] = RangeFacts{products[start[r + 1]] - products[start[r]], 0, 0, false, false, false};
        if (!call.plain) unstopped = runranges(threads, ranges, countrange, &call, parallel.interrupted);
    }
    if (counted && unstopped) {
        C.jc[0] = 0;
        unstopped = placeinorder(shared, owned, call, ranges, poll);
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
        for (Index r = 0; r < ranges; r++) call.sortmost = std::max(call.sortmost, facts[r].sortmost);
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
    bool rowschecked = found && found->rowschecked;
    if (rowschecked) shared.aascends = found->ascends;
    if (found && found->counted) {
        shared.counted = true;
        shared.products = found->products;
    }
    LMatMulOwned owned = {C, 0, {&memory, nullptr, nullptr, 0}, {&memory, nullptr, nullptr, 0}, nullptr, nullptr, false, false};
    ThreadedCall threaded = parallel.threads > 1 ? lmatmulthreads(shared, owned, parallel, poll, rowschecked) : declined;
    if (threaded == declined && !rowschecked && !checkrowsfor(A, shared.aascends, parallel, poll, nullptr)) return false;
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
