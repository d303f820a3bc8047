#include <stdlib.h>

#include "kernels/kernels.h"
#include "kernels/column.h"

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
        Index p = key[0], k = 1, j = n - 1;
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
        Index left, right;  // the pivot ends between the parts, at its place
        if (key[k] < p) {
            swapentries(key, value, 0, k);
            left = k;
            right = k + 1;
        } else {
            swapentries(key, value, 0, k - 1);
            left = k - 1;
            right = k;
        }
        if (left >= sortcutoff) quicksort(key, value, left);
        else insertsort(key, value, left);
        key += right;  // the right part is this call's next pass
        value += right;
        n -= right;
        if (n < sortcutoff) {
            insertsort(key, value, n);
            return;
        }
    }
}
