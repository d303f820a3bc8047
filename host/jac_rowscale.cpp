// C = jac_rowscale(v, J): the derivative matrix of v .* x, where J is that of x.
#include <inttypes.h>

#include "host/checkargs.h"
#include "host/gateway.h"
#include "kernels/kernels.h"

extern const char pluginname[] = "jac_rowscale";

// J has at least one entry for every this many rows of v when the map pays.
static const Index mapfrom = 16;

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    if (!needtwoinputs(nrhs, "C = jac_rowscale(v, J)")) return;
    const mxArray *va = prhs[0], *ja = prhs[1];
    if (!needcolumn(va, "v", true) || !needsparse(ja, "J")) return;
    ScaleVector v;
    v.m = mxGetM(va);
    v.logical = mxIsLogical(va);
    v.x = v.logical ? static_cast<const void *>(mxGetLogicals(va)) : mxGetPr(va);
    v.sparse = mxIsSparse(va);
    v.ir = v.sparse ? mxGetIr_730(va) : nullptr;
    v.jc = v.sparse ? mxGetJc_730(va) : nullptr;
    Index n = mxGetN(ja), m1 = mxGetM(ja);
    CscMatrix J = cscview(ja, m1, n);
    Index nnz = J.jc[n];
    if (m1 != 1 && m1 != v.m) {
        refuse("shape", "J has %" PRIu64 " rows; expected 1 or the %" PRIu64 " rows of v.", m1, v.m);
        return;
    }
    // Broadcast: each entry of J's row gives one entry for every present element of v.
    Index cap = nnz;
    if (m1 == 1 && !checkedproduct(presentcount(v), nnz, maxentries,
                                   "the output's entries (present elements of v times entries of J)", cap))
        return;
    CscMatrix C = createoutput(plhs, v.m, n, cap);
    // A J with many entries for v's rows looks each row up in a position map
    // rather than searching v's row list: scratch of one word a row of v.
    int64_t *map = nullptr;
    if (v.sparse && m1 != 1 && nnz >= v.m / mapfrom) {
        map = static_cast<int64_t *>(hostmalloc(v.m * sizeof(int64_t)));
        positionmap(map, v.m, v.ir, v.jc[1]);
    }
    v.map = map;
    scalerows(v, J, C);
    if (map) mxFree(map);
    shrinktofit(plhs[0], C);
}
