// C = jac_transpose(J, d): the derivative matrix of X.', where X is d-by-a and
// J is the derivative matrix of X.
#include <inttypes.h>
#include <stdlib.h>
#include <time.h>

#include "host/gateway.h"
#include "host/inputs.h"
#include "kernels/kernels.h"

// d, truncated toward zero, is at least 1 and divides J's rows, so that the
// rows of J map one to one onto the rows of the transpose.
static Index rowcount(double value, const CscMatrix &J)
{
    if (!(value >= 1.0 && value < 18446744073709551616.0))  // NaN fails too
        refuse("value", "d must be a number from 1 to below 2^64; got %s.", spellnumber(value).text);
    Index d = static_cast<Index>(value);
    if (J.m % d != 0) refuse("shape", "the row count %" PRIu64 " is not a multiple of d = %" PRIu64 ".", J.m, d);
    return d;
}

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    nameplugin("jac_transpose");
    srand(static_cast<unsigned>(time(nullptr)));  // the pivots are drawn afresh each call
    needtwoinputs(nrhs, "C = jac_transpose(J, d)");
    CscMatrix J = getsparse(prhs[0], "J");
    Index d = rowcount(getscalar(prhs[1], "d"), J);
    CscMatrix C = createoutput(plhs, J.m, J.n, J.jc[J.n]);
    if (!transposerows(J, d, J.m / d, C, callparallel(J.jc[J.n]))) malformed("J");
}
