// Builds an output column by column from J's columns, on one thread or
// many, with the same bits: column(i, ir, pr, count) writes output column i,
// at most as many entries as J's column i, to ir and pr and says how many
// in count, or gives false on a malformed column.
//
// On one thread each column is written where the one before it ends. On
// more, the thread that has a range writes its columns one after another
// from the range's start in J (the output has room for nnz(J), and no column
// gives more entries than J's), so that a range touches only the pages its
// count needs (a 9-point jac_matvec, a third of J's entries, took 3.1 times
// a copy of its bytes at 14 threads with each column at its start in J, 1.5
// this way, in Octave); the calling thread then moves the columns down, in
// order, where counts fall short (where none does, every column lies at its
// start in J and the output's column starts are J's). Columns longer than
// deferabove entries are left to the calling thread, which computes them
// after the workers, in column order from the first that each range found,
// up to the first malformed column, each at its start in J (the range goes
// on after it): the scratch such a column takes is taken as one thread
// takes it. A malformed column stops only its own range; after every
// worker has been joined the call gives false. So does an interrupt, which
// the calling thread asks for as parallel says.
//
// Where memory is exact and the count falls short of the capacity, the
// threads copy the columns into fresh blocks of the count, installed in the
// output, in place of the move: the trim then copies nothing, and the fresh
// pages fault on every thread, not on the calling one alone (memory NULL:
// the count is nnz(J)).
#ifndef JAC_COLUMNWISE_H
#define JAC_COLUMNWISE_H

#include <string.h>

#include <algorithm>
#include <type_traits>

#include "kernels/kernels.h"

template <class Column>
struct Columnwise {
    const CscMatrix *J;
    CscMatrix *C;
    Column *column;
    Index deferabove;
    const Index *start;  // the first column of each range, and J.n
    Index *bad;          // the first malformed column of each range, or J.n
    Index *total;        // the entries of each range's columns
    Index *firstlong;    // the first deferred column of each range, or J.n
};

// The columns of a range, at their starts in J in C's blocks with their
// counts in C.jc, to their places in the fresh blocks ir and pr from the
// range's first place on; C.jc then holds the places.
struct Freshcopy {
    const CscMatrix *J;
    const CscMatrix *C;
    Index *ir;
    double *pr;
    const Index *start;
    const Index *first;  // the first place of each range
    Index deferabove;
};

static inline bool deferred(const CscMatrix &J, Index i, Index deferabove) { return J.jc[i + 1] - J.jc[i] > deferabove; }

// Where a range's column i lies, at written (from the range's start in J on,
// and past each deferred column, which lies at its own start in J), and
// where the next one does.
static inline Index columnat(const CscMatrix &J, Index i, Index deferabove, Index count, Index &written)
{
    Index at = written;
    if (deferred(J, i, deferabove)) at = J.jc[i];
    written = deferred(J, i, deferabove) ? J.jc[i + 1] : written + count;
    return at;
}

// A column's entries to their place: most columns are short, which a call
// of memcpy each would cost more than the copy.
static inline void copyentries(Index *toir, double *topr, const Index *ir, const double *pr, Index count)
{
    if (count > 8) {
        memcpy(toir, ir, count * sizeof(Index));
        memcpy(topr, pr, count * sizeof(double));
        return;
    }
    for (Index e = 0; e < count; e++) {
        toir[e] = ir[e];
        topr[e] = pr[e];
    }
}

static inline void copyrange(void *context, Index r, unsigned)
{
    const Freshcopy &f = *static_cast<const Freshcopy *>(context);
    Index *jc = f.C->jc, t = f.first[r], written = f.J->jc[f.start[r]];
    for (Index i = f.start[r]; i < f.start[r + 1]; i++) {
        Index count = jc[i], at = columnat(*f.J, i, f.deferabove, count, written);
        jc[i] = t;
        copyentries(f.ir + t, f.pr + t, f.C->ir + at, f.C->pr + at, count);
        t += count;
    }
}


// A column task may also take the worker that runs it (0: the calling
// thread), below the threads the call makes, to reach scratch of that
// thread's own; a task of four arguments is called without it.
template <class Column>
static inline auto runcolumn(Column &column, Index i, Index *ir, double *pr, Index &count, unsigned worker, int)
    -> decltype(column(i, ir, pr, count, worker))
{
    return column(i, ir, pr, count, worker);
}
template <class Column>
static inline bool runcolumn(Column &column, Index i, Index *ir, double *pr, Index &count, unsigned, long)
{
    return column(i, ir, pr, count);
}

// One range, on any thread: each column's count goes to C.jc[i] until the
// columns are moved into place.
template <class Column>
static void columnrange(void *context, Index r, unsigned worker)
{
    const Columnwise<Column> &w = *static_cast<const Columnwise<Column> *>(context);
    const CscMatrix &J = *w.J;
    Column column = *w.column;  // a copy of this thread's, which the output's stores cannot reach
    w.bad[r] = J.n;
    w.total[r] = 0;
    Index total = 0, written = 0, firstlong = J.n;
    for (Index i = w.start[r]; i < w.start[r + 1]; i++) {
        Index count = 0;
        bool fits = columnfits(J, i), islong = fits && deferred(J, i, w.deferabove);
        if (i == w.start[r] && fits) written = J.jc[i];
        if (islong && firstlong == J.n) firstlong = i;
        if (!fits || (!islong && !runcolumn(column, i, w.C->ir + written, w.C->pr + written, count, worker, 0))) {
            w.bad[r] = i;
            w.firstlong[r] = firstlong;
            return;
        }
        columnat(J, i, w.deferabove, count, written);
        w.C->jc[i] = count;
        total += count;
    }
    w.total[r] = total;
    w.firstlong[r] = firstlong;
}

// One thread: each column where the one before it ends. The task is a copy
// of the caller's and J's and C's arrays are read into locals, none of whose
// addresses escape, so that neither the output's stores nor the poll's call
// can reach them and they stay in registers (read through the task the
// workers share by its address, a task's captures were loaded again at every
// entry: a row scaling of a dense v took 20 instructions more a column of 5
// entries, under callgrind).
template <class Column>
static bool columnsinturn(const CscMatrix &J, CscMatrix &C, Poll poll, Column column)
{
    const Index *jc = J.jc;
    Index n = J.n, nnz = jc[n], t = 0, *cjc = C.jc, *ir = C.ir;
    double *pr = C.pr;
    for (Index i = 0; i < n; i++) {
        cjc[i] = t;
        Index count;
        if (jc[i] > jc[i + 1] || jc[i + 1] > nnz || !runcolumn(column, i, ir + t, pr + t, count, 0, 0) ||
            stopnow(poll, count + 1))
            return false;
        t += count;
    }
    cjc[n] = t;
    return true;
}

// The same with the task inlined however large it is, so that no call is
// made a column and its captures are loaded once a call. A kernel whose task
// gains by it asks for it (columnwise<taskinlined>): called, transposerows'
// task took 9 instructions more a column of 5 entries, a row scaling of a
// dense v 10 and matvecjac with a dense x 21, while a block product of a
// tridiagonal A and an identity took 13% more inlined, under callgrind.
template <class Column>
JAC_FLATTEN static bool columnsinturninlined(const CscMatrix &J, CscMatrix &C, Poll poll, Column column)
{
    return columnsinturn(J, C, poll, column);
}

enum TaskInlining { taskcalled, taskinlined };

template <TaskInlining inlining = taskcalled, class Column>
static bool columnwise(const CscMatrix &J, CscMatrix &C, const Parallel &parallel, const Memory *memory,
                       Index deferabove, Column &&column)
{
    Index ranges = rangecount(J.n), work = J.jc[J.n];
    if (parallel.threads > 1 && deferabove < maxentries) {  // the workers' share: the columns not left to this thread
        // Counted only as far as it gives every thread its least work: past
        // that, the threads are the same.
        Index enough, most = std::min<Index>(parallel.threads, ranges);
        if (multiplywraps(most, parallel.leastwork, &enough)) enough = ~Index(0);
        // In blocks of columns without a test between, which the compiler
        // turns into vector code: the calling thread counts alone.
        work = 0;
        for (Index i = 0; i < J.n && work < enough;)
            for (Index end = std::min<Index>(J.n, i + 1024); i < end; i++) {
                Index len = J.jc[i + 1] - J.jc[i];
                work += J.jc[i] <= J.jc[i + 1] && len <= deferabove ? len : 0;
            }
    }
    unsigned threads = threadsfor(parallel, work, ranges);
    Poll poll = makepoll(parallel);
    if (threads == 1)
        return inlining == taskinlined ? columnsinturninlined(J, C, poll, column) : columnsinturn(J, C, poll, column);
    Index start[mostranges + 1], bad[mostranges], totals[mostranges + 1], firstlong[mostranges];
    cutranges(J.jc, J.n, ranges, start);
    typedef typename std::remove_reference<Column>::type Task;
    Columnwise<Task> shared = {&J, &C, &column, deferabove, start, bad, totals, firstlong};
    if (!runranges(threads, ranges, columnrange<Task>, &shared, parallel.interrupted)) return false;
    Index firstbad = *std::min_element(bad, bad + ranges);
    for (Index r = 0; r < ranges; r++)  // the deferred columns, in column order, from each range's first
        for (Index i = firstlong[r]; i < start[r + 1] && i < firstbad; i++) {
            if (!deferred(J, i, deferabove)) continue;
            if (!runcolumn(column, i, C.ir + J.jc[i], C.pr + J.jc[i], C.jc[i], 0, 0) ||
                stopnow(poll, C.jc[i] + 1))
                return false;
            totals[r] += C.jc[i];
        }
    if (firstbad < J.n) return false;
    Index total = 0;  // each range's first place, and the count; below nnz(J), no wrap
    for (Index r = 0; r < ranges; r++) {
        Index entries = totals[r];
        totals[r] = total;
        total += entries;
    }
    if (memory && memory->exact && total && total < C.nzmax) {
        size_t bytes;  // total is below the output's capacity, which fits: no wrap
        arraybytes(total, sizeof(Index), bytes);
        Index *ir = static_cast<Index *>(memory->take(memory->context, bytes));
        double *pr = static_cast<double *>(memory->take(memory->context, bytes));
        Freshcopy fresh = {&J, &C, ir, pr, start, totals, deferabove};
        runranges(threads, ranges, copyrange, &fresh, nullptr);
        C.jc[J.n] = total;
        memory->install(memory->context, C, ir, pr, total);
        return true;
    }
    if (total == J.jc[J.n] && J.jc[0] == 0) {  // every column as long as J's, so at its start in J
        for (Index i = 0; i <= J.n; i++) C.jc[i] = J.jc[i];
        return true;
    }
    Index t = 0;
    for (Index r = 0; r < ranges; r++)
        for (Index i = start[r], written = J.jc[i < J.n ? i : 0]; i < start[r + 1]; i++) {
            Index count = C.jc[i], from = columnat(J, i, deferabove, count, written);
            C.jc[i] = t;
            if (from != t) {  // down, t < from: the blocks may overlap
                memmove(C.ir + t, C.ir + from, count * sizeof(Index));
                memmove(C.pr + t, C.pr + from, count * sizeof(double));
            }
            t += count;
        }
    C.jc[J.n] = t;
    return true;
}

#endif
