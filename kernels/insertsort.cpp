/*
 * Sorts pairs in place by growing a sorted prefix, shifting larger keys up with their values.
 */
#include "kernels/kernels.h"

void insertsort(Index *key, double *value, Index n)
{
    for (Index i = 1; i < n; i++) {
        Index x = key[i];
        double v = value[i];
        Index j = i;
        for (; j > 0 && key[j - 1] > x; j--) {  // an equal key stops the walk: stable
            key[j] = key[j - 1];
            value[j] = value[j - 1];
        }
        // For keys 3 5 4, the last pass reaches here with 3 5 5 and j = 1.
        key[j] = x;
        value[j] = v;
    }
}
