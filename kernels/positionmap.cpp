#include <string.h>

#include "kernels/kernels.h"

bool positionmap(int64_t *map, Index m1, const Index *ir, Index nnz)
{
    Index i = 0;  // the first row not yet mapped
    for (Index j = 0; j < nnz; j++) {
        if (ir[j] < i || ir[j] >= m1) return false;
        for (; i < ir[j]; i++) map[i] = -1;
        map[ir[j]] = static_cast<int64_t>(j);
        i = ir[j] + 1;
    }
    if (i < m1) memset(map + i, 0xFF, (m1 - i) * sizeof(int64_t));  // every byte 0xFF: -1
    return true;
}
