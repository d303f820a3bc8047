#include <string.h>

#include "kernels/kernels.h"
#include "kernels/column.h"

// Columns of fewer entries are sorted in place by keysort. Measured on
// shuffled distinct keys of about 20 bits (two or three digits): the radix
// sort takes 9.9 ns an entry against 13.1 for keysort at 1024 entries, 10.9
// against 12.2 at 512 and 18.7 against 6.1 at 128, where clearing its counts
// dominates; keys of more digits need more passes, hence the margin.
static const Index radixfrom = 1024;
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
    Index *from = key, *to = bkey;
    double *vfrom = value, *vto = bvalue;
    for (bool merged = true; merged;) {
        merged = false;
        for (Index a = 0; a < n;) {
            Index b = a + 1;
            while (b < n && from[b - 1] <= from[b]) b++;  // [a, b) ascends
            Index c = b < n ? b + 1 : b;
            while (c < n && from[c - 1] <= from[c]) c++;  // [b, c) ascends
            merged |= b < n;
            Index i = a, j = b, t = a;
            while (i < b && j < c) {
                bool left = from[i] <= from[j];
                to[t] = left ? from[i] : from[j];
                vto[t++] = left ? vfrom[i++] : vfrom[j++];
            }
            for (; i < b; i++, t++) to[t] = from[i], vto[t] = vfrom[i];
            for (; j < c; j++, t++) to[t] = from[j], vto[t] = vfrom[j];
            a = c;
        }
        Index *tk = from;
        from = to;
        to = tk;
        double *tv = vfrom;
        vfrom = vto;
        vto = tv;
    }
    if (from != key) {
        memcpy(key, from, n * sizeof(Index));
        memcpy(value, vfrom, n * sizeof(double));
    }
}

// Columns of at most this many entries merge their runs through a buffer on
// the stack, longer ones through scratch.
static const Index stackmerge = 512;

void sortcolumn(Index *key, double *value, Index n, Index maxkey, Scratch &s)
{
    if (sortedbyrun(key, value, n)) return;
    // Few runs merge in a pass for each halving; a long column with many
    // runs takes the radix sort, whose passes are one for each digit.
    unsigned digits = (64 - static_cast<unsigned>(__builtin_clzll(maxkey | 1)) + digitbits - 1) / digitbits;
    Index runs = countruns(key, n);
    unsigned halvings = 64 - static_cast<unsigned>(__builtin_clzll(runs - 1));
    bool merge = n < radixfrom ? runs <= n / 4 : halvings < digits;
    if (merge && n <= stackmerge) {
        Index bkey[stackmerge];
        double bvalue[stackmerge];
        return mergeruns(key, value, n, bkey, bvalue);
    }
    if (merge) {
        takescratch(s, n);
        return mergeruns(key, value, n, s.key, s.value);
    }
    if (n < radixfrom) return keysort(key, value, n);
    takescratch(s, n);
    Index *from = key, *to = s.key;
    double *vfrom = value, *vto = s.value;
    for (unsigned shift = 0; shift < digits * digitbits; shift += digitbits) {  // least significant digit first
        Index start[(1u << digitbits) + 1] = {0};
        Index digitmask = (Index(1) << digitbits) - 1;
        for (Index i = 0; i < n; i++) start[((from[i] >> shift) & digitmask) + 1]++;
        for (Index d = 0; d < digitmask + 1; d++) start[d + 1] += start[d];
        for (Index i = 0; i < n; i++) {
            Index at = start[(from[i] >> shift) & digitmask]++;
            to[at] = from[i];
            vto[at] = vfrom[i];
        }
        Index *t = from;
        from = to;
        to = t;
        double *vt = vfrom;
        vfrom = vto;
        vto = vt;
    }
    if (from != key) {
        memcpy(key, from, n * sizeof(Index));
        memcpy(value, vfrom, n * sizeof(double));
    }
}
