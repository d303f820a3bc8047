// Division by a divisor fixed for a whole call, by a precomputed reciprocal:
// one multiplication, one subtraction and two shifts, exact for every 64-bit
// dividend and every divisor from 1 up (Granlund and Montgomery's method).
#ifndef JAC_DIVIDER_H
#define JAC_DIVIDER_H

#include "core/cscmatrix.h"

__extension__ typedef unsigned __int128 Wide;

struct Divider {
    Index d;
    Index magic;
    unsigned shift1, shift2;
};

static inline Divider makedivider(Index d)
{
    unsigned l = d > 1 ? 64 - static_cast<unsigned>(__builtin_clzll(d - 1)) : 0;  // ceil(log2 d)
    Wide twol = static_cast<Wide>(1) << l;
    Divider v;
    v.d = d;
    v.magic = static_cast<Index>(((twol - d) << 64) / d + 1);
    v.shift1 = l < 1 ? l : 1;
    v.shift2 = l - v.shift1;
    return v;
}

static inline Index quotient(const Divider &v, Index n)
{
    Index t = static_cast<Index>((static_cast<Wide>(v.magic) * n) >> 64);
    return (t + ((n - t) >> v.shift1)) >> v.shift2;
}

#endif
