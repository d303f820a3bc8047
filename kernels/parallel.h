// Threads for the kernels: how many a call may use, and a runner that shares
// a call's ranges of columns among threads made and joined within the call.
// Nothing outlives a call, so there is no pool to fork or unload. POSIX
// threads on Linux and macOS, the Win32 API on Windows; no C++ runtime.
//
// The ranges a kernel cuts depend on its input only, never on the thread
// count, and each output column is computed by one thread in the order one
// thread computes it, so the result is the same bits at any thread count.
#ifndef JAC_PARALLEL_H
#define JAC_PARALLEL_H

#include "core/cscmatrix.h"
#include "core/portable.h"
#include "kernels/threadtuning.h"

// What a call may use: at most threads threads, each only where it gets at
// least leastwork entries of work; and, where not NULL, interrupted, which
// says whether the host's user asked to stop the call (Ctrl-C). The gateway
// chooses it; {1, 0, NULL} is one thread, which makes no thread call at all
// and runs to its end.
struct Parallel {
    unsigned threads;
    Index leastwork;
    bool (*interrupted)(void);
};
const Parallel onethread = {1, 0, nullptr};

// A kernel asks interrupted, on the calling thread only, once every
// pollevery entries of its work, and where it says stop, returns false as
// soon as every thread has stopped, having given back its scratch: its
// gateway then ends the call with the host's interrupt.
struct Poll {
    bool (*interrupted)(void);
    Index due;  // the entries of work left before the next question
};
inline Poll makepoll(const Parallel &parallel) { return Poll{parallel.interrupted, pollevery}; }
// True where work more entries bring the next question and its answer is stop.
inline bool stopnow(Poll &poll, Index work)
{
    if (!poll.interrupted) return false;
    if (work < poll.due) {
        poll.due -= work;
        return false;
    }
    poll.due = pollevery;
    return poll.interrupted();
}

// The number of ranges a kernel cuts n columns into: mostranges, and no more
// than the columns.
Index rangecount(Index n);

// The threads that a call of work entries in ranges ranges gets: no more
// than parallel.threads or the ranges, and each with leastwork entries.
unsigned threadsfor(const Parallel &parallel, Index work, Index ranges);

// The first column of each of ranges ranges over the column starts jc of n
// columns, and n, in start[0] to start[ranges]: ranges of about equal
// entries, cut where the starts pass each share. Ascending from 0 to n even
// where jc does not ascend.
void cutranges(const Index *jc, Index n, Index ranges, Index *start);
// The same over the entries of two matrices of n columns together, jc and
// jc2 their column starts, with no array of the sums made.
void cutranges(const Index *jc, const Index *jc2, Index n, Index ranges, Index *start);

// The bytes of count elements of size bytes each, in bytes: false, with
// bytes SIZE_MAX (which no memory gives), where that wraps.
inline bool arraybytes(Index count, Index size, size_t &bytes)
{
    Index product;
    bool fits = !multiplywraps(count, size, &product) && product <= SIZE_MAX;
    bytes = fits ? static_cast<size_t>(product) : SIZE_MAX;
    return fits;
}

// The threads' arrays of 8-byte elements, in one block, each on cache lines of
// its own with a line between two: arrays of a few hundred bytes side by
// side, in blocks of their own, shared lines, and lmatmuljac's count took
// seven times as long. A block of count arrays of elements each takes
// linedbytes(elements, count, bytes) bytes (false where that wraps, as
// arraybytes); array t starts linestride(elements) * t elements past
// lineofblock(block), the block's first element on a line.
const Index lineelements = 8;  // of 8 bytes in a line of 64
inline Index linestride(Index elements) { return (elements + lineelements - 1) / lineelements * lineelements + lineelements; }
inline bool linedbytes(Index elements, Index count, size_t &bytes)
{
    Index stride, block;
    bool fits = elements <= maxentries && !multiplywraps(count, linestride(elements), &stride) &&
                !addwraps(stride, lineelements, &block);
    return arraybytes(fits ? block : ~Index(0), 8, bytes) && fits;
}
template <class T>
inline T *lineofblock(T *block)
{
    static_assert(sizeof(T) * lineelements == 64, "elements of 8 bytes");
    return block + (lineelements - reinterpret_cast<uintptr_t>(block) / sizeof(T) % lineelements) % lineelements;
}

// Runs task(context, r, worker) for every r below ranges on up to threads
// threads and returns true once every range is done. Each thread claims the
// next range not yet claimed from a counter they share, so a thread that
// finishes early takes more; worker, below threads, names the thread that
// runs the task (0: the calling thread), so that a task can use scratch of
// that thread's own. Workers start with the asynchronous signals blocked
// (those a host's other threads take: Ctrl-C, a timer, a child's end; a
// fault such as SIGSEGV in a worker stays the host's to report), on small
// stacks (stacksize) that the call maps in one block and unmaps; where the
// stacks or a thread cannot be made, the calling thread claims what is left,
// so a failure means fewer threads, never an error. The calling thread's
// signal mask is as it was. A task calls no host function and throws
// nothing. Where interrupted is not NULL, the calling thread asks it before
// it makes the workers and after each range it runs, and where it says
// stop, no thread claims another range: false, once every thread is joined.
const size_t stacksize = 256 * 1024;
typedef void (*RangeTask)(void *context, Index range, unsigned worker);
bool runranges(unsigned threads, Index ranges, RangeTask task, void *context, bool (*interrupted)(void));

// A crew for a call of several steps: withcrew makes up to threads threads
// (fewer where they cannot be made, as runranges) at the first step that
// shares its ranges, runs body(crew, context) on the calling thread and
// joins them; inside body, each runstep runs a step as runranges runs its
// ranges, on up to threads of the crew's, while the other workers sit it
// out. Between steps the workers wait, so that a step costs no thread made
// or joined (0.5 to 4 ms at 14 threads on the shared machine here). Where
// last is true, the workers end with the step (their ends overlap its work,
// rather than follow it), and any later step runs on the calling thread
// alone. body makes no host call but interrupted: one that ended the call
// there would leave the workers waiting on a frame that is gone.
// runranges is the last step of a crew of its own.
struct Crew;
typedef void (*CrewBody)(Crew &crew, void *context);
void withcrew(unsigned threads, CrewBody body, void *context);
bool runstep(Crew &crew, unsigned threads, Index ranges, RangeTask task, void *context, bool (*interrupted)(void),
             bool last);

#endif
