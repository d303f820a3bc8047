#include <string.h>

#include <utility>

#include "kernels/kernels.h"
#include "kernels/column.h"

static const unsigned digitbits = 11;

// True when the entries come ascending, or strictly descending and are
// reversed here: either way sorted after one pass.
static bool sortedbyrun(Index *key, double *value, Index n)
{
    Index up = 1, down = 1;  // the lengths of the ascending and the descending run at the start
    while (up < n && key[up - 1] <= key[up]) up++;
    if (up >= n) return true;
    while (down < n && key[down - 1] > key[down]) down++;
    if (down < n) return false;
    for (Index i = 0, j = n - 1; i < j; i++, j--) swapentries(key, value, i, j);
    return true;
}

// The two pairs of arrays that the passes of a sort read from and write to
// in turn.
struct Passes {
    Index *from, *to;
    double *vfrom, *vto;
};

static inline void flip(Passes &p)
{
    std::swap(p.from, p.to);
    std::swap(p.vfrom, p.vto);
}

// Puts the result of the last pass in key and value, where it may lie already.
static inline void settle(const Passes &p, Index *key, double *value, Index n)
{
    if (p.from == key) return;
    memcpy(key, p.from, n * sizeof(Index));
    memcpy(value, p.vfrom, n * sizeof(double));
}

// The number of ascending runs the keys make.
static Index countruns(const Index *key, Index n)
{
    Index runs = 1;
    for (Index i = 1; i < n; i++) runs += key[i] < key[i - 1];
    return runs;
}

// Merges neighbouring ascending runs from one pair of arrays into the other,
// pass after pass, until one run is left; the result ends in key and value.
// A column of a few runs (the products of each entry of J come as one, the
// entries of each block of x as one) costs a pass for each halving.
static void mergeruns(Index *key, double *value, Index n, Index *bkey, double *bvalue)
{
    Passes p = {key, bkey, value, bvalue};
    for (bool merged = true; merged; flip(p)) {
        merged = false;
        for (Index a = 0; a < n;) {
            Index b = a + 1;
            while (b < n && p.from[b - 1] <= p.from[b]) b++;  // [a, b) ascends
            Index c = b < n ? b + 1 : b;
            while (c < n && p.from[c - 1] <= p.from[c]) c++;  // [b, c) ascends
            merged |= b < n;
            Index i = a, j = b, t = a;
            while (i < b && j < c) {
                bool left = p.from[i] <= p.from[j];
                p.to[t] = left ? p.from[i] : p.from[j];
                p.vto[t++] = left ? p.vfrom[i++] : p.vfrom[j++];
            }
            for (; i < b; i++, t++) p.to[t] = p.from[i], p.vto[t] = p.vfrom[i];
            for (; j < c; j++, t++) p.to[t] = p.from[j], p.vto[t] = p.vfrom[j];
            a = c;
        }
    }
    settle(p, key, value, n);
}

void mergesort(Index *key, double *value, Index n, Scratch &s)
{
    if (n <= stackmerge) {
        Index bkey[stackmerge];
        double bvalue[stackmerge];
        return mergeruns(key, value, n, bkey, bvalue);
    }
    takescratch(s, n);
    mergeruns(key, value, n, s.key, s.value);
}

void sortcolumn(Index *key, double *value, Index n, Index maxkey, Scratch &s)
{
    if (sortedbyrun(key, value, n)) return;
    if (n < insertbelow) return insertsort(key, value, n);
    // Few runs merge in a pass for each halving; a long column with many
    // runs takes the radix sort, whose passes are one for each digit.
    unsigned digits = (bitlength(maxkey | 1) + digitbits - 1) / digitbits;
    Index runs = countruns(key, n);
    unsigned halvings = bitlength(runs - 1);
    bool merge = n < radixfrom ? runs <= n / fewruns : halvings < digits;
    if (merge) return mergesort(key, value, n, s);
    if (n < radixfrom) return keysort(key, value, n);
    takescratch(s, n);
    Passes p = {key, s.key, value, s.value};
    for (unsigned shift = 0; shift < digits * digitbits; shift += digitbits, flip(p)) {  // least significant digit first
        Index start[(1u << digitbits) + 1] = {0};
        Index digitmask = (Index(1) << digitbits) - 1;
        for (Index i = 0; i < n; i++) start[((p.from[i] >> shift) & digitmask) + 1]++;
        for (Index d = 0; d < digitmask + 1; d++) start[d + 1] += start[d];
        for (Index i = 0; i < n; i++) {
            Index at = start[(p.from[i] >> shift) & digitmask]++;
            p.to[at] = p.from[i];
            p.vto[at] = p.vfrom[i];
        }
    }
    settle(p, key, value, n);
}
