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

void sortcolumn(Index *key, double *value, Index n, Index maxkey, Scratch &s)
{
    if (sortedbyrun(key, value, n)) return;
    if (n < radixfrom) return keysort(key, value, n);
    takescratch(s, n);
    Index *from = key, *to = s.key;
    double *vfrom = value, *vto = s.value;
    unsigned bits = 64 - static_cast<unsigned>(__builtin_clzll(maxkey | 1));
    for (unsigned shift = 0; shift < bits; shift += digitbits) {  // least significant digit first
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
