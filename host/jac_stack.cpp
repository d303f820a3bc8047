// C = jac_stack(b, J1, ..., Jk): the derivative matrix of a concatenation,
// the parts' derivative matrices stacked round by round, b(i) rows of Ji in
// each round; a part [] stands for rows of no entries.
#include <inttypes.h>
#include <stdio.h>

#include "host/gateway.h"
#include "host/inputs.h"
#include "kernels/stackparts.h"

static const char usage[] = "C = jac_stack(b, J1, ..., Jk)";

static Index blocklength(const double *b, Index i)
{
    double x = b[i];
    Index length = x >= 0.0 && x < 18446744073709551616.0 ? static_cast<Index>(x) : 0;  // NaN fails the test
    if (!(x >= 0.0 && x < 18446744073709551616.0) || static_cast<double>(length) != x)
        refuse("value", "b(%" PRIu64 ") = %s is not a block length: expected a whole number from 0 up.", i + 1,
               spellnumber(x).text);
    return length;
}

// What the parts together give: the columns, the rounds, the rows of a
// round, the entries, and the parts that hold a matrix.
struct Shape {
    Index n, rounds, B, total, sparse;
};

// Checks every input and finds the output's shape; refuses before anything
// is made.
static Shape findshape(const double *b, Index k, const mxArray *const parts[])
{
    Shape s = {0, 1, 0, 0, 0};
    Index ncolumns = 0, roundsof = 0;  // the parts that gave n and the rounds, from 1; 0 while none has
    char name[32];
    for (Index i = 0; i < k; i++)
        if (addwraps(s.B, blocklength(b, i), &s.B)) refuse("size", "the block lengths in b sum to more than the host can hold.");
    for (Index i = 0; i < k; i++) {
        Index length = static_cast<Index>(b[i]);
        snprintf(name, sizeof name, "J%" PRIu64, i + 1);
        CscMatrix J;
        if (!getsparseorempty(parts[i], name, J)) continue;
        s.sparse++;
        if (!ncolumns) {
            s.n = J.n;
            ncolumns = i + 1;
        } else if (J.n != s.n) {
            refuse("shape", "%s has %" PRIu64 " columns and J%" PRIu64 " %" PRIu64 "; expected one column count.",
                   name, J.n, ncolumns, s.n);
        }
        if (length == 0 ? J.m != 0 : J.m % length != 0)
            refuse("shape", "%s has %" PRIu64 " rows, not a multiple of b(%" PRIu64 ") = %" PRIu64 ".", name, J.m,
                   i + 1, length);
        if (length && !roundsof) {
            s.rounds = J.m / length;
            roundsof = i + 1;
        } else if (length && J.m / length != s.rounds) {
            refuse("shape", "%s has %" PRIu64 " rows, b(%" PRIu64 ") times %" PRIu64 ", and J%" PRIu64 " b(%" PRIu64
                   ") times %" PRIu64 "; expected one count of rounds.", name, J.m, i + 1, J.m / length, roundsof,
                   roundsof, s.rounds);
        }
        if (addwraps(s.total, J.jc[J.n], &s.total) || s.total > maxentries)
            refuse("size", "the parts hold more entries together than the host can hold.");
    }
    if (!s.sparse) refuse("class", "expected a sparse part among J1 to J%" PRIu64 "; got none.", k);
    if (!roundsof && s.B)
        refuse("shape", "no sparse part has rows in b, so the rounds of the output are unknown.");
    return s;
}

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    nameplugin("jac_stack");
    if (nrhs < 2) refuse("nargin", "expected 2 inputs or more, %s; got %d.", usage, nrhs);
    Index k = static_cast<Index>(nrhs - 1), count;
    const double *b = getfulldouble(prhs[0], "b", count);
    if (count != k || (mxGetM(prhs[0]) != 1 && mxGetN(prhs[0]) != 1))
        refuse("shape", "b must be a vector of one block length for each of the %" PRIu64 " parts; got %" PRIu64
               " by %" PRIu64 ".", k, mxGetM(prhs[0]), mxGetN(prhs[0]));
    Shape s = findshape(b, k, prhs + 1);
    Index rows = checkedproduct(s.rounds, s.B, maxhostindex, "the output's rows (rounds times the sum of b)");
    CscMatrix C = createoutput(plhs, rows, s.n, s.total);  // the count exactly: nothing to trim
    StackPart local[stackedparts], *parts = local;
    if (s.sparse > stackedparts) {
        size_t bytes;
        arraybytes(s.sparse, sizeof(StackPart), bytes);
        parts = static_cast<StackPart *>(hostmalloc(bytes));
    }
    for (Index i = 0, off = 0, t = 0; i < k; off += static_cast<Index>(b[i]), i++) {
        const mxArray *J = prhs[i + 1];
        if (mxIsSparse(J)) parts[t++] = stackpart(cscview(J, mxGetM(J), mxGetN(J)), static_cast<Index>(b[i]), off);
    }
    bool done =
        stackparts(parts, s.sparse, s.B, s.rounds, C, hostmemory(plhs[0]), callparallel(columnwork(s.total, s.n)));
    if (parts != local) mxFree(parts);
    if (!done) malformed(s.sparse == 1 ? "the sparse part" : "a sparse part");
}
