// Where a kernel gets memory: scratch that lives within one call, and larger
// ir and pr blocks for an output that fills up, or fresh ones in place of
// its own. Each build supplies one: the plug-ins the host allocator, the
// kernel tests an allocator of their own. None of the operations returns
// without doing what it says.
#ifndef JAC_MEMORY_H
#define JAC_MEMORY_H

#include "core/cscmatrix.h"

struct Memory {
    void *context;
    void *(*take)(void *context, size_t bytes);             // a scratch block of at least bytes
    void (*give)(void *context, void *block);               // releases a block from take
    void (*grow)(void *context, CscMatrix &c, Index cap);   // c's ir and pr to cap entries, contents kept
    // Makes ir and pr, blocks from take, c's blocks of cap entries, giving
    // back c's own.
    void (*install)(void *context, CscMatrix &c, Index *ir, double *pr, Index cap);
    // The host owns an output's blocks at exactly the capacity it records,
    // so that trimming one is a copy into a fresh block (Octave's own
    // arrays): a threaded kernel whose count falls short of its capacity
    // then copies its columns into fresh blocks of the count on its threads.
    bool exact;
};

#endif
