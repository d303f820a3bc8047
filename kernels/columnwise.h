// Builds an output column by column from J's columns, on one thread or
// many, with the same bits: column(i, ir, pr, count) writes output column i,
// at most as many entries as J's column i, to ir and pr and says how many
// in count, or gives false on a malformed column.
//
// On one thread each column is written where the one before it ends. On
// more, each column is written into a slot of its own, at its start in J
// (the output has room for nnz(J)), by whichever thread has its range; the
// calling thread then moves the columns down, in order, where counts fall
// short. Columns longer than deferabove entries are left to the calling
// thread, which computes them after the workers, in column order, up to the
// first malformed column: the scratch such a column takes is taken as one
// thread takes it. A malformed column stops only its own range; after every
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
};

// The columns of a range, at their starts in J in C's blocks, to their places
// in the fresh blocks ir and pr, C.jc holding the places.
struct Freshcopy {
    const CscMatrix *J;
    const CscMatrix *C;
    Index *ir;
    double *pr;
    const Index *start;
};

static inline void copyrange(void *context, Index r, unsigned)
{
    const Freshcopy &f = *static_cast<const Freshcopy *>(context);
    const Index *jc = f.C->jc;
    for (Index i = f.start[r]; i < f.start[r + 1]; i++) {
        memcpy(f.ir + jc[i], f.C->ir + f.J->jc[i], (jc[i + 1] - jc[i]) * sizeof(Index));
        memcpy(f.pr + jc[i], f.C->pr + f.J->jc[i], (jc[i + 1] - jc[i]) * sizeof(double));
    }
}

static inline bool deferred(const CscMatrix &J, Index i, Index deferabove) { return J.jc[i + 1] - J.jc[i] > deferabove; }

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
    w.bad[r] = J.n;
    for (Index i = w.start[r]; i < w.start[r + 1]; i++) {
        Index count = 0;
        if (!columnfits(J, i) || (!deferred(J, i, w.deferabove) && !runcolumn(*w.column, i, w.C->ir + J.jc[i], w.C->pr + J.jc[i], count, worker, 0))) {
            w.bad[r] = i;
            return;
        }
        w.C->jc[i] = count;
    }
}

template <class Column>
static bool columnwise(const CscMatrix &J, CscMatrix &C, const Parallel &parallel, const Memory *memory,
                       Index deferabove, Column &&column)
{
    Index ranges = rangecount(J.n), work = J.jc[J.n];
    if (parallel.threads > 1 && deferabove < maxentries) {  // the workers' share: the columns not left to this thread
        work = 0;
        for (Index i = 0; i < J.n; i++)
            if (J.jc[i] <= J.jc[i + 1] && !deferred(J, i, deferabove)) work += J.jc[i + 1] - J.jc[i];
    }
    unsigned threads = threadsfor(parallel, work, ranges);
    Poll poll = makepoll(parallel);
    if (threads == 1) {
        Index t = 0;
        for (Index i = 0; i < J.n; i++) {
            C.jc[i] = t;
            Index count;
            if (!columnfits(J, i) || !runcolumn(column, i, C.ir + t, C.pr + t, count, 0, 0) || stopnow(poll, count + 1))
                return false;
            t += count;
        }
        C.jc[J.n] = t;
        return true;
    }
    Index start[mostranges + 1], bad[mostranges];
    cutranges(J.jc, J.n, ranges, start);
    typedef typename std::remove_reference<Column>::type Task;
    Columnwise<Task> shared = {&J, &C, &column, deferabove, start, bad};
    if (!runranges(threads, ranges, columnrange<Task>, &shared, parallel.interrupted)) return false;
    Index firstbad = *std::min_element(bad, bad + ranges);
    for (Index i = 0; i < firstbad && deferabove < maxentries; i++)
        if (deferred(J, i, deferabove) &&
            (!runcolumn(column, i, C.ir + J.jc[i], C.pr + J.jc[i], C.jc[i], 0, 0) || stopnow(poll, C.jc[i] + 1)))
            return false;
    if (firstbad < J.n) return false;
    Index total = 0;
    for (Index i = 0; i < J.n; i++) total += C.jc[i];
    if (memory && memory->exact && total && total < C.nzmax) {
        for (Index i = 0, t = 0; i <= J.n; i++) {
            Index columncount = i < J.n ? C.jc[i] : 0;
            C.jc[i] = t;
            t += columncount;
        }
        size_t bytes;  // total is below the output's capacity, which fits: no wrap
        arraybytes(total, sizeof(Index), bytes);
        Index *ir = static_cast<Index *>(memory->take(memory->context, bytes));
        double *pr = static_cast<double *>(memory->take(memory->context, bytes));
        Freshcopy fresh = {&J, &C, ir, pr, start};
        runranges(threads, ranges, copyrange, &fresh, nullptr);
        memory->install(memory->context, C, ir, pr, total);
        return true;
    }
    Index t = 0;
    for (Index i = 0; i < J.n; i++) {
        Index count = C.jc[i], from = J.jc[i];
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
