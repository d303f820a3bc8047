#include <string.h>

#include "kernels/kernels.h"
#include "kernels/placeentry.h"

// Columns of fewer entries are sorted in place.
static const Index radixfrom = 4096;
static const unsigned digitbits = 11;

void takescratch(Scratch &s, Index n)
{
    if (n <= s.cap) return;
    releasescratch(s);
    s.key = static_cast<Index *>(s.memory->take(s.memory->context, n * sizeof(Index)));
    s.value = static_cast<double *>(s.memory->take(s.memory->context, n * sizeof(double)));
    s.cap = n;
}

void releasescratch(Scratch &s)
{
    if (!s.cap) return;
    s.memory->give(s.memory->context, s.key);
    s.memory->give(s.memory->context, s.value);
    s.cap = 0;
}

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
