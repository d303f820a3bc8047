// The kernels' memory outside any host: malloc, realloc and free, for kernel
// tests and benchmarks that run the kernels on plain arrays. It records what
// it was asked for, so that a test can check growth and scratch.
#ifndef JAC_PLAINMEMORY_H
#define JAC_PLAINMEMORY_H

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kernels/memory.h"

struct PlainMemory {
    std::vector<Index> grown;  // the capacity of each growth step, in order
    std::vector<size_t> sizes; // the bytes of each scratch block taken, in order
    size_t taken = 0, given = 0;
    std::vector<Index> installed;  // the capacity of each pair of blocks installed
};

inline void *plainorabort(void *block)
{
    if (!block) {
        std::fprintf(stderr, "plain memory: out of memory\n");
        std::abort();
    }
    return block;
}

inline Memory plainmemory(PlainMemory &record)
{
    auto take = [](void *c, size_t bytes) {
        static_cast<PlainMemory *>(c)->taken++;
        static_cast<PlainMemory *>(c)->sizes.push_back(bytes);
        return plainorabort(std::malloc(bytes ? bytes : 1));
    };
    auto give = [](void *c, void *block) {
        static_cast<PlainMemory *>(c)->given++;
        std::free(block);
    };
    auto grow = [](void *c, CscMatrix &m, Index cap) {
        static_cast<PlainMemory *>(c)->grown.push_back(cap);
        if (cap > maxentries) plainorabort(nullptr);
        m.ir = static_cast<Index *>(plainorabort(std::realloc(m.ir, cap * sizeof(Index))));
        m.pr = static_cast<double *>(plainorabort(std::realloc(m.pr, cap * sizeof(double))));
        m.nzmax = cap;
    };
    auto install = [](void *c, CscMatrix &m, Index *ir, double *pr, Index cap) {
        static_cast<PlainMemory *>(c)->installed.push_back(cap);
        std::free(m.ir);
        std::free(m.pr);
        m.ir = ir;
        m.pr = pr;
        m.nzmax = cap;
    };
    return Memory{&record, take, give, grow, install, false};
}

#endif
