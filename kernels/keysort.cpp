#include "kernels/kernels.h"
#include "kernels/column.h"

static void siftdown(Index *key, double *value, Index root, Index n)
{
    for (Index child; (child = 2 * root + 1) < n; root = child) {
        if (child + 1 < n && key[child + 1] > key[child]) child++;
        if (key[root] >= key[child]) return;
        swapentries(key, value, root, child);
    }
}

static void heapsort(Index *key, double *value, Index n)
{
    for (Index i = n / 2; i-- > 0;) siftdown(key, value, i, n);
    for (Index end = n; end-- > 1;) {
        swapentries(key, value, 0, end);
        siftdown(key, value, 0, end);
    }
}

// Quicksort on the median of the first, middle and last keys, the smaller
// part by recursion; a part that has split badly too often goes to heapsort.
static void introsort(Index *key, double *value, Index n, unsigned depth)
{
    while (n >= sortcutoff) {
        if (depth-- == 0) return heapsort(key, value, n);
        Index mid = n / 2, last = n - 1;
        if (key[mid] < key[0]) swapentries(key, value, mid, 0);
        if (key[last] < key[0]) swapentries(key, value, last, 0);
        if (key[last] < key[mid]) swapentries(key, value, last, mid);
        Index p = key[mid], i = 0, j = last;
        for (;;) {  // Hoare partition: keys below i are <= p, keys above j are >= p
            while (key[i] < p) i++;
            while (key[j] > p) j--;
            if (i >= j) break;
            swapentries(key, value, i++, j--);
        }
        Index left = j + 1;
        if (left < n - left) {
            introsort(key, value, left, depth);
            key += left;
            value += left;
            n -= left;
        } else {
            introsort(key + left, value + left, n - left, depth);
            n = left;
        }
    }
    insertsort(key, value, n);
}

void keysortwithin(Index *key, double *value, Index n, unsigned depth) { introsort(key, value, n, depth); }

void keysort(Index *key, double *value, Index n)
{
    unsigned depth = 0;
    for (Index k = n; k > 1; k >>= 1) depth += 2;
    keysortwithin(key, value, n, depth);
}
