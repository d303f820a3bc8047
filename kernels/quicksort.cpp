#include <stdlib.h>

#include "kernels/kernels.h"
#include "kernels/column.h"

// A part of fewer than sortcutoff entries, in the order insertsort gives it,
// the stable one: placed by rank from a copy, with no branch on the keys.
// Measured on the transposition kernel alone at one thread, 100 columns of
// 5e4 shuffled rows: 178 against 219 ms with insertsort (60 columns of 1e4:
// 16.3 against 20.5), for 4% fewer instructions: the insertion's
// mispredicted branches were the cost.
static void finishpart(Index *key, double *value, Index n)
{
    static_assert(rankedcolumn == sortcutoff - 1, "every part the partitions leave can be placed by rank");
    placeshort<rankedcolumn, 2>(n, [&](auto count) { placeinplace<decltype(count)::value, false>(key, value); });
}

// The partition of one pass, where no key but the pivot's equals p: the i-th
// key above p from the left, among the first c places after the pivot, is
// swapped with the i-th key below p from the right, among the places after
// them, c being the count of keys below p. This is the arrangement that the
// defined partition loop leaves in that case, found without a branch on the
// keys: positions are gathered in blocks, each added to its list only when
// its key belongs there, and the pairs swapped block by block. Measured on
// shuffled distinct keys, the sort alone takes 0.26 against 0.48 ms at 1e4
// entries and 35 against 75 ms at 1e6 with the plain loop (0.022 against
// 0.035 ms at 1e3); transposerows on long columns, where moving the rows
// costs too, took about a fifth less when it came in. The test
// QuickSort.BlockPartitionLeavesTheDefinedLoopsArrangement (sort_test.cpp)
// holds it to the plain loop's arrangement, bit for bit, draw for draw.
static void partitionbyblocks(Index *key, double *value, Index n, Index p, Index c)
{
    const Index block = 128;
    Index left[block], right[block];
    Index li = 1, ri = n - 1, ln = 0, lp = 0, rn = 0, rp = 0;  // cursors; buffered and used positions
    for (;;) {
        if (lp == ln) {
            ln = lp = 0;
            for (Index stop = c + 1 < li + block ? c + 1 : li + block; li < stop; li++) {
                left[ln] = li;
                ln += key[li] > p;
            }
        }
        if (rp == rn) {
            rn = rp = 0;
            for (Index stop = ri - c > block ? ri - block : c; ri > stop; ri--) {
                right[rn] = ri;
                rn += key[ri] < p;
            }
        }
        Index pairs = ln - lp < rn - rp ? ln - lp : rn - rp;
        if (pairs == 0 && ((lp == ln && li > c) || (rp == rn && ri <= c))) return;
        for (Index t = 0; t < pairs; t++) swapentries(key, value, left[lp + t], right[rp + t]);
        lp += pairs;
        rp += pairs;
    }
}

void quicksort(Index *key, double *value, Index n)
{
    for (;;) {
        Index c1 = static_cast<Index>(rand()) % n;  // three candidates, drawn in this order
        Index c2 = static_cast<Index>(rand()) % n;
        Index c3 = static_cast<Index>(rand()) % n;
        Index k1 = key[c1], k2 = key[c2], k3 = key[c3], c;
        if (k2 > k3) c = k1 > k2 ? c2 : (k1 <= k3 ? c3 : c1);
        else c = k1 > k3 ? c3 : (k1 <= k2 ? c2 : c1);
        swapentries(key, value, 0, c);
        Index p = key[0], below = 0, equal = 0;
        for (Index i = 1; i < n; i++) {
            below += key[i] < p;
            equal |= key[i] == p;
        }
        Index left, right;  // the pivot ends between the parts, at its place
        if (!equal) {
            partitionbyblocks(key, value, n, p, below);
            swapentries(key, value, 0, below);
            left = below;
            right = below + 1;
        } else {
            Index k = 1, j = n - 1;
            while (k < j) {  // keys below k are <= p, keys above j are > p
                if (key[k] < p) {
                    k++;
                } else if (key[j] <= p) {
                    swapentries(key, value, k, j);
                    k++;
                } else {
                    j--;
                }
            }
            if (key[k] < p) {
                swapentries(key, value, 0, k);
                left = k;
                right = k + 1;
            } else {
                swapentries(key, value, 0, k - 1);
                left = k - 1;
                right = k;
            }
        }
        if (left >= sortcutoff) quicksort(key, value, left);
        else finishpart(key, value, left);
        key += right;  // the right part is this call's next pass
        value += right;
        n -= right;
        if (n < sortcutoff) {
            finishpart(key, value, n);
            return;
        }
    }
}
