// C = jac_lmatmul(A, J): the derivative matrix of A*X for a constant sparse A,
// where J is that of X with X's elements listed row by row.
#include <inttypes.h>

#include "host/gateway.h"
#include "host/inputs.h"
#include "kernels/kernels.h"

// J's rows are whole rows of X, Nx of them for each column of A; the output
// has Nx*Ma rows.
static Index outputrows(const CscMatrix &A, const CscMatrix &J)
{
    if (A.n == 0 || J.m % A.n != 0)
        refuse("shape", "the row count %" PRIu64 " of J is not a multiple of the %" PRIu64 " columns of A.", J.m, A.n);
    return checkedproduct(J.m / A.n, A.m, maxhostindex, "the output's rows (columns of X times rows of A)");
}

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    nameplugin("jac_lmatmul");
    needtwoinputs(nrhs, "C = jac_lmatmul(A, J)");
    CscMatrix A = getsparse(prhs[0], "A"), J = getsparse(prhs[1], "J");
    Index rows = outputrows(A, J), nx = J.m / A.n;
    Index cap = J.jc[J.n] + 1, count = 0;
    Parallel parallel = callparallel(lmatmulwork(A, J));
    // Where a trim would be a copy, an output whose count is cheap to find is
    // made at that count: nothing grows, nothing is trimmed; one of fewer
    // products than pay for the count is made at its products, which bound
    // the count: nothing grows, and the trim is the one copy. A threaded call
    // counts its columns itself: its output starts with room for one entry
    // and grows once, to the count, copying nothing.
    bool exact = exactoutputs();
    LMatMulFound found = {false, 0, false, false};
    if (exact && parallel.threads > 1) cap = 1;
    else if (exact && lmatmulcount(A, J, nx, rows, hostmemory(nullptr), parallel, count, &found) && count) cap = count;
    else if (exact && found.counted && found.products < countfrom && found.products > cap) cap = found.products;
    endifinterrupted();  // the count asks too
    CscMatrix C = createoutput(plhs, rows, J.n, cap);
    if (!lmatmuljac(A, J, nx, C, hostmemory(plhs[0]), parallel, &found)) malformed("A or J");
    trimoutput(plhs[0], C);
}
