// What the code takes from a compiler beyond standard C++, each behind a
// helper with a standard C++ fallback: GCC and clang give their builtins,
// MSVC its intrinsics (written from its documentation, untested), any other
// compiler the fallback. JAC_PORTABLE takes the fallbacks on every compiler,
// so that the build and tests here exercise them too.
#ifndef JAC_PORTABLE_H
#define JAC_PORTABLE_H

#include <stdint.h>

#if !defined(JAC_PORTABLE) && (defined(__GNUC__) || defined(__clang__))
#define JAC_GNU 1
#elif !defined(JAC_PORTABLE) && defined(_MSC_VER) && defined(_M_X64)
#define JAC_MSVC 1
#include <intrin.h>
#include <xmmintrin.h>
#endif

// Products and sums stay the separate roundings the kernels define: no
// contraction into fused multiply-adds. GCC takes -ffp-contract=off from the
// build, clang and MSVC (whose /fp:precise contracts before Visual Studio
// 2022) these pragmas, in effect for the rest of each source that includes
// this header.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#endif

// Inlines every call a function makes, where the compiler can see the
// callee, however large: GCC's and clang's flatten; nothing elsewhere.
#if defined(JAC_GNU)
#define JAC_FLATTEN __attribute__((flatten))
#else
#define JAC_FLATTEN
#endif

// The high 64 bits of the 128-bit product a * b.
static inline uint64_t mulhigh(uint64_t a, uint64_t b)
{
#if defined(JAC_GNU)
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<uint64_t>((static_cast<Wide>(a) * b) >> 64);
#elif defined(JAC_MSVC)
    return __umulh(a, b);
#else
    uint64_t al = a & 0xFFFFFFFFu, ah = a >> 32, bl = b & 0xFFFFFFFFu, bh = b >> 32;
    uint64_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
    uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    return hh + (lh >> 32) + (hl >> 32) + (middle >> 32);
#endif
}

// floor(x * 2^64 / d), for x < d: one quotient digit of a 128-by-64 division.
static inline uint64_t divhigh(uint64_t x, uint64_t d)
{
#if defined(JAC_GNU)
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<uint64_t>((static_cast<Wide>(x) << 64) / d);
#else
    uint64_t q = 0, r = x;  // long division a bit at a time; r < d throughout
    for (int i = 0; i < 64; i++) {
        bool carry = (r >> 63) != 0;
        r <<= 1;
        q <<= 1;
        if (carry || r >= d) {
            r -= d;  // wraps back to the true remainder when carry is set
            q |= 1;
        }
    }
    return q;
#endif
}

// The number of bits x needs: 0 for 0, 64 for 2^63 and above.
static inline unsigned bitlength(uint64_t x)
{
#if defined(JAC_GNU)
    return x ? 64 - static_cast<unsigned>(__builtin_clzll(x)) : 0;
#elif defined(JAC_MSVC)
    unsigned long at;
    return _BitScanReverse64(&at, x) ? static_cast<unsigned>(at) + 1 : 0;
#else
    unsigned n = 0;
    for (; x; x >>= 1) n++;
    return n;
#endif
}

// *sum = a + b and *product = a * b, modulo 2^64; true when they wrap.
static inline bool addwraps(uint64_t a, uint64_t b, uint64_t *sum)
{
#if defined(JAC_GNU)
    return __builtin_add_overflow(a, b, sum);
#else
    *sum = a + b;
    return *sum < a;
#endif
}

static inline bool multiplywraps(uint64_t a, uint64_t b, uint64_t *product)
{
#if defined(JAC_GNU)
    return __builtin_mul_overflow(a, b, product);
#else
    *product = a * b;
    return a != 0 && *product / a != b;
#endif
}

// Asks for the cache line at p ahead of its use; a hint only.
static inline void prefetch(const void *p)
{
#if defined(JAC_GNU)
    __builtin_prefetch(p);
#elif defined(JAC_MSVC)
    _mm_prefetch(static_cast<const char *>(p), _MM_HINT_T0);
#else
    (void)p;
#endif
}

// Lets the compiler check a printf-like function's format against its
// arguments.
#if defined(JAC_GNU)
#define JAC_PRINTF(formatat, firstat) __attribute__((format(printf, formatat, firstat)))
#else
#define JAC_PRINTF(formatat, firstat)
#endif

#endif
