// Where a kernel gets memory: scratch that lives within one call, and larger
// ir and pr blocks for an output that fills up. Each build supplies one: the
// plug-ins the host allocator, the kernel tests an allocator of their own.
// None of the three returns without doing what it says.
#ifndef JAC_MEMORY_H
#define JAC_MEMORY_H

#include "core/cscmatrix.h"

struct Memory {
    void *context;
    void *(*take)(void *context, size_t bytes);             // a scratch block of at least bytes
    void (*give)(void *context, void *block);               // releases a block from take
    void (*grow)(void *context, CscMatrix &c, Index cap);   // c's ir and pr to cap entries, contents kept
};

#endif
