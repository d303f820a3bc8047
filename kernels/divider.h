// Division by a divisor fixed for a whole call, by a precomputed reciprocal:
// one multiplication, one subtraction and two shifts, exact for every 64-bit
// dividend and every divisor from 1 up (Granlund and Montgomery's method).
#ifndef JAC_DIVIDER_H
#define JAC_DIVIDER_H

#include "core/cscmatrix.h"
#include "core/portable.h"

struct Divider {
    Index d;
    Index magic;
    unsigned shift1, shift2;
};

static inline Divider makedivider(Index d)
{
    unsigned l = bitlength(d - 1);  // ceil(log2 d), 0 for d = 1
    Divider v;
    v.d = d;
    // ((2^l - d) * 2^64) / d + 1, where 2^l - d < d is taken modulo 2^64 (l may be 64)
    v.magic = divhigh(l < 64 ? (Index(1) << l) - d : Index(0) - d, d) + 1;
    v.shift1 = l < 1 ? l : 1;
    v.shift2 = l - v.shift1;
    return v;
}

static inline Index quotient(const Divider &v, Index n)
{
    Index t = mulhigh(v.magic, n);
    return (t + ((n - t) >> v.shift1)) >> v.shift2;
}

// The same for dividends below narrowdividend and divisors from 2 up to it:
// the high 64 bits of one product by the reciprocal rounded up, exact there
// since the rounding's error, below d, times the dividend stays below 2^64
// (Lemire, Kaser and Kurz's bound). No shift and no subtraction: the rows of
// transposerows took 5 instructions each fewer than with the divider above.
const Index narrowdividend = Index(1) << 32;
struct NarrowDivider {
    Index magic;
};
static inline NarrowDivider makenarrowdivider(Index d) { return NarrowDivider{~Index(0) / d + 1}; }
static inline Index narrowquotient(const NarrowDivider &v, Index n) { return mulhigh(v.magic, n); }

#endif
