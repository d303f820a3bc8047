/*
 * Has fillrowmap store each entry's position j under its row.
 */
#include "kernels/kernels.h"

bool positionmap(int64_t *map, Index m1, const Index *ir, Index nnz)
{
    return fillrowmap(map, m1, ir, nnz, [](Index j) { return static_cast<int64_t>(j); });
}
