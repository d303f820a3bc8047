#include "kernels/blockproduct.h"

#include <string.h>

#include "kernels/column.h"
#include "kernels/columnwise.h"
#include "kernels/lmatmul/plan.h"

// How J's row w meets the factor S: with d = w div period and r = w mod
// period, for A*X (left) the column r of S = A, on the rows d*S.m + row; for
// X*B the column d of S = B.', on the rows r + period*row. J's rows lie below
// jrows: whole periods of rows, each meeting a column of S.
struct BlockRows {
    CscMatrix S;
    Index period;
    Divider byperiod;
    bool left;
    Index jrows;
};

// The column of S that row w of J meets; the output row of S's row s is then
// base + stride*s.
static inline Index factorcolumn(const BlockRows &b, Index w, Index &base, Index &stride)
{
    Index d = quotient(b.byperiod, w), r = w - d * b.period;
    base = b.left ? d * b.S.m : r;
    stride = b.left ? 1 : b.period;
    return b.left ? r : d;
}

// True where every column of S ends within its count and its rows lie below
// S.m, strictly ascending; false too where poll says stop.
static bool factorfits(const CscMatrix &S, Poll &poll)
{
    for (Index k = 0; k < S.n; k++) {
        if (!columnfits(S, k)) return false;
        for (Index s = S.jc[k]; s < S.jc[k + 1]; s++)
            if (S.ir[s] >= S.m || (s > S.jc[k] && S.ir[s - 1] >= S.ir[s])) return false;
        if (stopnow(poll, S.jc[k + 1] - S.jc[k] + 1)) return false;
    }
    return true;
}

// Each thread's dense accumulator, taken where some column sums: a running
// sum for each output row and a bit for each row the column has reached, all
// clear between columns; the arrays of thread t at sum + t*sumstride and
// present + t*bitstride.
struct Accumulators {
    double *sumblock, *sum;
    uint64_t *bitblock, *present;
    Index sumstride, bitstride;
};

// Whether column i is summed through the accumulator: a column of more than
// one entry of J whose products are too many for the stack, where sorting
// them would take scratch, or many for its output rows (as jac_lmatmul
// decides, summingpays).
static bool sums(const CscMatrix &J, Index i, Index products, Index rows)
{
    return J.jc[i + 1] - J.jc[i] > 1 && (products > stackmerge || summingpays(rows, products));
}

// What the pass over J's columns finds for the choices that follow: whether
// some column sums through an accumulator (sums), and the most products of a
// column of more than one entry, 0 where there is none.
struct ColumnSummary {
    bool anysums;
    Index widest;
};

// span[i] to span[i + 1] is room for column i's products, which bound its
// entries; the total saturates at the largest Index, which no memory holds.
// False on a column of J that ends past its count or a row at or past
// b.jrows, or where poll says stop.
static bool spanproducts(const CscMatrix &J, const BlockRows &b, Index rows, Index *span, ColumnSummary &summary,
                         Poll &poll)
{
    // J's and S's arrays read through locals: the stores into span could
    // otherwise be taken to change them, and each read made again.
    const Index *jc = J.jc, *jr = J.ir, *sjc = b.S.jc, count = J.jc[J.n];
    Index total = 0, start = jc[0];
    summary = {false, 0};
    span[0] = 0;
    for (Index i = 0; i < J.n; i++) {
        Index end = jc[i + 1], before = total;
        if (end < start || end > count) return false;  // as columnfits
        for (Index p = start; p < end; p++) {
            if (jr[p] >= b.jrows) return false;
            Index base, stride, k = factorcolumn(b, jr[p], base, stride);
            if (addwraps(total, sjc[k + 1] - sjc[k], &total)) total = ~Index(0);
        }
        span[i + 1] = total;
        if (end - start > 1) {
            Index products = total - before;  // where the total saturates, no memory holds the call anyway
            summary.anysums |= sums(J, i, products, rows);
            if (products > summary.widest) summary.widest = products;
        }
        if (stopnow(poll, end - start + 1)) return false;
        start = end;
    }
    return true;
}

// Sums column i's products through sum and present (accumulate); writes
// the distinct rows, ascending, with their sums to ir and pr and gives their
// number. The rows come from the bits read in order where the column has
// products for every sumevery rows, else from the rows as first reached,
// sorted; every bit is clear again at the end.
static Index placesummed(const BlockRows &b, const CscMatrix &J, Index i, Index rows, Index products, double *sum,
                         uint64_t *present, Index *ir, double *pr)
{
    bool bybits = summingpays(rows, products);
    Index distinct = 0;
    for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
        Index base, stride, k = factorcolumn(b, J.ir[p], base, stride);
        distinct += accumulate(b.S, b.S.jc[k], b.S.jc[k + 1], base, stride, J.pr[p], sum, present,
                               bybits ? nullptr : ir + distinct);
    }
    if (bybits) {
        readsums(present, sum, distinct, ir, pr);
        return distinct;
    }
    for (Index e = 0; e < distinct; e++) pr[e] = sum[ir[e]];
    keysort(ir, pr, distinct);
    for (Index e = 0; e < distinct; e++) present[ir[e] / 64] = 0;
    return distinct;
}

// A column of one entry of J: S's column scaled, its rows ascending as S's
// do (the identity's columns, the common case of the operator models).
static inline Index placesingle(const BlockRows &b, const CscMatrix &J, Index i, Index *ir, double *pr)
{
    const CscMatrix &S = b.S;
    Index p = J.jc[i], base, stride, k = factorcolumn(b, J.ir[p], base, stride);
    Index from = S.jc[k], len = S.jc[k + 1] - from;
    const Index *sir = S.ir + from;
    const double *spr = S.pr + from;
    double v = J.pr[p];
    for (Index s = 0; s < len; s++) {
        ir[s] = base + stride * sir[s];
        pr[s] = v * spr[s];
    }
    return len;
}

// Columns of at most apartmost entries are checked for entries apart: no
// two share the first output row of their products (the block of A*X's
// rows, the row within a block of X*B's), so that their products land on
// rows apart. rowsapart says whether the n first rows in first are apart.
static const Index apartmost = 8;
static bool rowsapart(const Index *first, Index n)
{
    for (Index j = 1; j < n; j++)
        for (Index e = 0; e < j; e++)
            if (first[e] == first[j]) return false;
    return true;
}

// True where column i's entries are apart: its count is its products, found
// without the bitmap (most columns of the typical shape).
static bool entriesapart(const BlockRows &b, const CscMatrix &J, Index i)
{
    Index len = J.jc[i + 1] - J.jc[i], base[apartmost], stride;
    if (len > apartmost) return false;
    for (Index j = 0; j < len; j++) factorcolumn(b, J.ir[J.jc[i] + j], base[j], stride);
    return rowsapart(base, len);
}

// Every other column's products are laid down in its span in the order they
// arise. Where their rows come strictly ascending (each entry of J in a block
// of rows of its own, in block order, as most columns of A*X's derivative
// are) they are the column. Where its entries are apart no two products
// share a row: they are sorted by row alone and nothing is summed (X*B's
// columns whose entries lie in different rows of X, each entry's products an
// ascending run, merged). Otherwise each gets the key (output row, position of its entry of J), is
// sorted by that key and the products of one row summed in key order, which
// is the order they arose in; where that key would pass 2^64 it is the output
// row alone and the sort a stable merge, which sums in the same order. A
// column of at most stackmerge products sorts without scratch, so any thread
// may place it.
static void placesorted(const BlockRows &b, const CscMatrix &J, Index i, Index rows, Index *ir, double *pr,
                        Index &count, Scratch &scratch)
{
    const CscMatrix &S = b.S;
    Index start = J.jc[i], entries = J.jc[i + 1] - start, n = 0, keys, first[apartmost];
    bool ascending = true;
    for (Index j = 0; j < entries; j++) {
        Index base, stride, k = factorcolumn(b, J.ir[start + j], base, stride);
        double v = J.pr[start + j];
        if (j < apartmost) first[j] = base;
        for (Index s = S.jc[k]; s < S.jc[k + 1]; s++) {
            Index row = base + stride * S.ir[s];
            ascending &= n == 0 || ir[n - 1] < row;
            ir[n] = row;
            pr[n++] = v * S.pr[s];
        }
    }
    count = n;
    if (ascending) return;
    if (entries <= apartmost && rowsapart(first, entries)) {
        sortcolumn(ir, pr, n, rows - 1, scratch);
        return;
    }
    if (multiplywraps(rows, entries, &keys)) {
        mergesort(ir, pr, n, scratch);
        count = sumequal(ir, pr, n);
        return;
    }
    for (Index j = 0, e = 0; j < entries; j++) {
        Index base, stride, k = factorcolumn(b, J.ir[start + j], base, stride);
        for (Index s = S.jc[k]; s < S.jc[k + 1]; s++, e++) ir[e] = ir[e] * entries + j;
    }
    sortcolumn(ir, pr, n, keys - 1, scratch);
    count = sumrows(ir, pr, n, makedivider(entries));
}

// Whether counting each column's distinct rows before placing any pays: each
// column is then placed in its own span of the count (an exact output made
// at the count), so that no column is moved down or copied to fresh blocks
// after the others (jac_matmul with J of 5 entries a column, A of 10: 0.032 against
// 0.017 s for jac_transpose then jac_lmatmul, at 14 threads in Octave). As
// for jac_lmatmul's count: from countfrom to countmost products, where a bit
// for each output row pays (mappays), and where some column of more than one
// entry may sum; only where every such column is placed without scratch
// (through the accumulators, or in at most stackmerge products); and only on
// more than one thread, where one thread places each column where the one
// before it ends and moves nothing (at one thread the count cost the same
// call 0.050 against 0.030 to 0.050 s without it).
static bool countpays(const CscMatrix &J, const Index *span, const ColumnSummary &summary, Index rows,
                      bool accumulators, const Parallel &parallel)
{
    Index products = span[J.n];
    if (products < countfrom || products > countmost || !mappays(rows, products)) return false;
    if (parallel.threads < 2 || threadsfor(parallel, products, rangecount(J.n)) < 2) return false;
    return summary.widest > 0 && (accumulators || summary.widest <= stackmerge);
}

// Column i's distinct output rows, through bitmap, a bit for each output row,
// all clear before and after.
static Index countdistinct(const BlockRows &b, const CscMatrix &J, Index i, Index products, uint64_t *bitmap)
{
    if (entriesapart(b, J, i)) return products;
    const CscMatrix &S = b.S;
    Index count = 0;
    for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
        Index base, stride, k = factorcolumn(b, J.ir[p], base, stride);
        for (Index s = S.jc[k]; s < S.jc[k + 1]; s++) count += markrow(bitmap, base + stride * S.ir[s]);
    }
    for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
        Index base, stride, k = factorcolumn(b, J.ir[p], base, stride);
        for (Index s = S.jc[k]; s < S.jc[k + 1]; s++) bitmap[(base + stride * S.ir[s]) / 64] = 0;
    }
    return count;
}

// The count pass's ranges: column i's distinct rows go to place[i + 1].
struct BlockCount {
    const BlockRows *b;
    const CscMatrix *J;
    const Index *span, *start;
    uint64_t *bitmaps;
    Index bitstride;
    Index *place;
};

static void countrange(void *context, Index r, unsigned worker)
{
    const BlockCount &c = *static_cast<const BlockCount *>(context);
    const CscMatrix &J = *c.J;
    for (Index i = c.start[r]; i < c.start[r + 1]; i++)
        c.place[i + 1] = countdistinct(*c.b, J, i, c.span[i + 1] - c.span[i], c.bitmaps + c.bitstride * worker);
}

// place[i] to place[i + 1] is column i's span of its distinct rows, counted
// on the threads parallel allows, the columns cut by their products; a
// bitmap of the output's rows for each thread. False, having given back
// what it took, where the bitmaps' size wraps or parallel's interrupt says
// stop.
static bool countcolumns(const BlockRows &b, const CscMatrix &J, const Index *span, Index rows, Index *place,
                         const Memory &memory, const Parallel &parallel)
{
    Index ranges = rangecount(J.n), start[mostranges + 1];
    unsigned threads = parallel.threads > 1 ? threadsfor(parallel, span[J.n], ranges) : 1;
    size_t bytes;
    if (!linedbytes(bitmapwords(rows), threads, bytes)) return false;
    uint64_t *block = static_cast<uint64_t *>(memory.take(memory.context, bytes));
    memset(block, 0, bytes);
    cutranges(span, J.n, ranges, start);
    BlockCount c = {&b, &J, span, start, lineofblock(block), linestride(bitmapwords(rows)), place};
    bool done = runranges(threads, ranges, countrange, &c, parallel.interrupted);
    memory.give(memory.context, block);
    if (!done) return false;
    place[0] = 0;
    for (Index i = 0; i < J.n; i++) place[i + 1] += place[i];  // at most the products, below countmost
    return true;
}

// Takes an accumulator for each of the threads a call may make, where some
// column sums and the output's rows are at most summost (a bound on scratch,
// as jac_lmatmul's); otherwise takes nothing, and the columns too long for
// the stack are sorted on the calling thread with its scratch.
static Accumulators takeaccumulators(const CscMatrix &J, const Index *span, bool any, Index rows,
                                     const Memory &memory, const Parallel &parallel)
{
    Accumulators a = {nullptr, nullptr, nullptr, nullptr, 0, 0};
    unsigned threads = parallel.threads > 1 ? threadsfor(parallel, span[J.n], rangecount(J.n)) : 1;
    size_t sumbytes, bitbytes;
    if (!any || rows > summost || !linedbytes(rows, threads, sumbytes) ||
        !linedbytes(bitmapwords(rows), threads, bitbytes))
        return a;
    a.sumblock = static_cast<double *>(memory.take(memory.context, sumbytes));
    a.bitblock = static_cast<uint64_t *>(memory.take(memory.context, bitbytes));
    memset(a.bitblock, 0, bitbytes);
    a.sum = lineofblock(a.sumblock);
    a.present = lineofblock(a.bitblock);
    a.sumstride = linestride(rows);
    a.bitstride = linestride(bitmapwords(rows));
    return a;
}

static void giveaccumulators(const Accumulators &a, const Memory &memory)
{
    if (!a.sumblock) return;
    memory.give(memory.context, a.sumblock);
    memory.give(memory.context, a.bitblock);
}

static bool blockproduct(const BlockRows &b, const CscMatrix &J, CscMatrix &C, const Memory &memory,
                         const Parallel &parallel, Poll &poll)
{
    size_t bytes;
    if (!arraybytes(J.n + 1, sizeof(Index), bytes)) return false;
    Index *span = static_cast<Index *>(memory.take(memory.context, bytes));
    Index rows = C.m, *place = nullptr;
    ColumnSummary summary;
    if (!spanproducts(J, b, rows, span, summary, poll)) {
        memory.give(memory.context, span);
        return false;
    }
    Accumulators a = takeaccumulators(J, span, summary.anysums, rows, memory, parallel);
    if (countpays(J, span, summary, rows, a.sum != nullptr, parallel)) {
        place = static_cast<Index *>(memory.take(memory.context, bytes));
        if (!countcolumns(b, J, span, rows, place, memory, parallel)) {
            memory.give(memory.context, place);
            giveaccumulators(a, memory);
            memory.give(memory.context, span);
            return false;
        }
    }
    // Counted, each column fills its span of the count exactly, and none
    // needs scratch. Where memory is exact the output grows to the count;
    // elsewhere to the products, the capacity and growth of one thread.
    Index room = place && memory.exact ? place[J.n] : span[J.n];
    if (room > C.nzmax) memory.grow(memory.context, C, room);
    CscMatrix spans = {J.m, J.n, place ? place[J.n] : span[J.n], place ? place : span, nullptr, nullptr};
    Scratch scratch = {&memory, nullptr, nullptr, 0};
    bool done = columnwise(spans, C, parallel, &memory, a.sum || place ? maxentries : stackmerge,
                           [&](Index i, Index *ir, double *pr, Index &count, unsigned worker) {
                               if (J.jc[i + 1] - J.jc[i] == 1) {
                                   count = placesingle(b, J, i, ir, pr);
                                   return true;
                               }
                               Index products = span[i + 1] - span[i];
                               if (a.sum && sums(J, i, products, rows)) {
                                   count = placesummed(b, J, i, rows, products, a.sum + a.sumstride * worker,
                                                       a.present + a.bitstride * worker, ir, pr);
                               } else if (!place || place[i + 1] - place[i] == products) {
                                   placesorted(b, J, i, rows, ir, pr, count, scratch);
                               } else {  // products that meet, at most stackmerge: summed on the stack
                                   Index key[stackmerge];
                                   double value[stackmerge];
                                   placesorted(b, J, i, rows, key, value, count, scratch);
                                   memcpy(ir, key, count * sizeof(Index));
                                   memcpy(pr, value, count * sizeof(double));
                               }
                               return true;
                           });
    if (place) memory.give(memory.context, place);
    giveaccumulators(a, memory);
    releasescratch(scratch);
    memory.give(memory.context, span);
    return done;
}

bool matmuljac(const CscMatrix &A, const CscMatrix &J, CscMatrix &C, const Memory &memory, const Parallel &parallel)
{
    Poll poll = makepoll(parallel);
    if (!factorfits(A, poll)) return false;
    BlockRows b = {A, A.n, makedivider(A.n ? A.n : 1), true, A.n ? J.m - J.m % A.n : 0};
    return blockproduct(b, J, C, memory, parallel, poll);
}

// B's rows as the columns of S = B.', in scratch from memory: each stored
// B(k, j) (every element of a dense B) becomes S(j, k), S's rows ascending as
// B's columns come. False, with nothing taken, where a sparse B breaks the
// storage rules.
static bool takefactor(const ConstMatrix &B, CscMatrix &S, const Memory &memory, Poll &poll)
{
    CscMatrix Bs = {B.m, B.n, 0, const_cast<Index *>(B.jc), const_cast<Index *>(B.ir), const_cast<double *>(B.pr)};
    if (B.sparse && !factorfits(Bs, poll)) return false;
    Index entries;
    size_t columnbytes, entrybytes;
    if (B.sparse) entries = B.jc[B.n];
    else if (multiplywraps(B.m, B.n, &entries)) entries = ~Index(0);
    if (!arraybytes(B.m + 1, sizeof(Index), columnbytes)) return false;
    // SIZE_MAX where it wraps, which no memory gives; a block of one entry
    // where B stores none, since a host may give no block of 0 bytes.
    arraybytes(entries ? entries : 1, sizeof(double), entrybytes);
    S = {B.n, B.m, entries, nullptr, nullptr, nullptr};
    S.jc = static_cast<Index *>(memory.take(memory.context, columnbytes));
    S.ir = static_cast<Index *>(memory.take(memory.context, entrybytes));
    S.pr = static_cast<double *>(memory.take(memory.context, entrybytes));
    memset(S.jc, 0, columnbytes);
    if (!B.sparse) {
        for (Index k = 0; k <= B.m; k++) S.jc[k] = k * B.n;
        for (Index j = 0; j < B.n; j++)
            for (Index k = 0; k < B.m; k++) {
                S.ir[k * B.n + j] = j;
                S.pr[k * B.n + j] = B.x[k + B.m * j];
            }
        return true;
    }
    for (Index s = 0; s < entries; s++) S.jc[B.ir[s] + 1]++;
    for (Index k = 0; k < B.m; k++) S.jc[k + 1] += S.jc[k];
    for (Index j = 0; j < B.n; j++)
        for (Index s = B.jc[j]; s < B.jc[j + 1]; s++) {
            Index at = S.jc[B.ir[s]]++;
            S.ir[at] = j;
            S.pr[at] = B.pr[s];
        }
    for (Index k = B.m; k > 0; k--) S.jc[k] = S.jc[k - 1];  // each start had moved to the next column's
    S.jc[0] = 0;
    return true;
}

bool rmatmuljac(const CscMatrix &J, const ConstMatrix &B, CscMatrix &C, const Memory &memory, const Parallel &parallel)
{
    CscMatrix S;
    Poll poll = makepoll(parallel);
    if (!takefactor(B, S, memory, poll)) return false;
    Index m = B.m ? J.m / B.m : 0;
    BlockRows b = {S, m, makedivider(m ? m : 1), false, m * B.m};  // at most J.m
    bool done = blockproduct(b, J, C, memory, parallel, poll);
    memory.give(memory.context, S.jc);
    memory.give(memory.context, S.ir);
    memory.give(memory.context, S.pr);
    return done;
}

Index blockproductwork(const CscMatrix &J, Index factorentries, Index factorcolumns)
{
    Index perentry = factorcolumns && factorentries > factorcolumns ? factorentries / factorcolumns : 1, work;
    return multiplywraps(J.jc[J.n], perentry, &work) ? ~Index(0) : work;
}
