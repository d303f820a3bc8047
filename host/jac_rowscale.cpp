// C = jac_rowscale(v, J): the derivative matrix of v .* x, where J is that of x.
#include <inttypes.h>

#include "host/checkargs.h"
#include "host/gateway.h"
#include "kernels/kernels.h"

// J has at least one entry for every this many rows of v when the map pays.
static const Index mapfrom = 16;

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (!haveinputs("jac_rowscale", nrhs, "C = jac_rowscale(v, J)")) return;
    const mxArray *va = prhs[0], *ja = prhs[1];
    if (!isrealcolumn("jac_rowscale", va, "v", true) || !isrealsparse("jac_rowscale", ja, "J")) return;
    ScaleVector v;
    v.m = mxGetM(va);
    Index n = mxGetN(ja);
    CscMatrix J = cscview(ja, 0, n);
    Index nnz = J.jc[n];
    J.m = mxGetM(ja);
    if (J.m != 1 && J.m != v.m) {
        refuse("jac_rowscale: J has %" PRIu64 " rows; expected 1 or the %" PRIu64 " rows of v.", J.m, v.m);
        return;
    }
    Index cap = nnz;  // broadcast: every present element of v for each entry of the row
    if (J.m == 1 && (__builtin_mul_overflow(v.m, nnz, &cap) || cap > maxentries)) {
        refuse("jac_rowscale: %" PRIu64 " rows of v times %" PRIu64 " entries of J is more than an array can hold.",
               v.m, nnz);
        return;
    }
    CscMatrix C = createoutput(plhs, v.m, n, cap);
    v.logical = mxIsLogical(va);
    v.x = v.logical ? static_cast<const void *>(mxGetLogicals(va)) : mxGetPr(va);
    v.sparse = mxIsSparse(va);
    v.ir = v.sparse ? mxGetIr_730(va) : nullptr;
    v.jc = v.sparse ? mxGetJc_730(va) : nullptr;
    // A J with many entries for v's rows looks each row up in a position map
    // rather than searching v's row list: scratch of one word a row of v.
    int64_t *map = nullptr;
    if (v.sparse && J.m != 1 && nnz >= v.m / mapfrom) {
        map = static_cast<int64_t *>(mxMalloc(v.m * sizeof(int64_t)));
        positionmap(map, v.m, v.ir, v.jc[1]);
    }
    v.map = map;
    scalerows(v, J, C);
    if (map) mxFree(map);
    shrinktofit(plhs[0], C);
}
