// C = jac_sum(J1, J2): J1 + J2; C = jac_sum(J1, J2, a, b): diag(a) * J1 +
// diag(b) * J2, the product rule of an element-wise product;
// C = jac_sum(J1, J2, a, b, p1, p2): the same of J1(p1, :) and J2(p2, :),
// read through the row indices without forming them.
#include <inttypes.h>

#include "host/gateway.h"
#include "host/inputs.h"
#include "kernels/summatrices.h"

static const char usage[] = "C = jac_sum(J1, J2), C = jac_sum(J1, J2, a, b) or C = jac_sum(J1, J2, a, b, p1, p2)";

// The rows of Jk as the sum reads them: its own, or pk's gather of them
// where pk is not [] (a 0-by-0 array).
struct Operand {
    const char *name;  // "J1" or "J1(p1, :)"
    Index m;
    bool gathered;
    RowGather rows;
};

static Operand getoperand(const CscMatrix &J, const char *name, const char *gathername, const mxArray *p,
                          const char *pname)
{
    Operand o = {name, J.m, false, {nullptr, 0}};
    if (!p || (!mxIsSparse(p) && mxGetM(p) == 0 && mxGetN(p) == 0 && mxIsDouble(p) && !mxIsComplex(p))) return o;
    o.rows.p = getrows(p, pname, name, J.m, o.rows.np);
    o.name = gathername;
    o.m = o.rows.np;
    o.gathered = true;
    return o;
}

static void needsize(const Operand &o1, const CscMatrix &J1, const Operand &o2, const CscMatrix &J2)
{
    if (o1.m != o2.m || J1.n != J2.n)
        refuse("shape", "%s is %" PRIu64 " by %" PRIu64 " and %s %" PRIu64 " by %" PRIu64 "; expected one size.",
               o1.name, o1.m, J1.n, o2.name, o2.m, J2.n);
}

// A scale has one element for each row of the sum, or one for all.
static ConstVector getscale(const mxArray *a, const char *name, const Operand &o1)
{
    ConstVector v = getvector(a, name, true);
    if (v.m != o1.m && v.m != 1)
        refuse("shape", "%s has %" PRIu64 " rows; expected 1 or the %" PRIu64 " rows of %s.", name, v.m, o1.m,
               o1.name);
    return v;
}

JAC_EXPORT void mexFunction(int, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    nameplugin("jac_sum");
    if (nrhs != 2 && nrhs != 4 && nrhs != 6) refuse("nargin", "expected 2, 4 or 6 inputs, %s; got %d.", usage, nrhs);
    CscMatrix J1 = getsparse(prhs[0], "J1"), J2 = getsparse(prhs[1], "J2");
    bool six = nrhs == 6;
    Operand o1 = getoperand(J1, "J1", "J1(p1, :)", six ? prhs[4] : nullptr, "p1");
    Operand o2 = getoperand(J2, "J2", "J2(p2, :)", six ? prhs[5] : nullptr, "p2");
    needsize(o1, J1, o2, J2);
    ConstVector a, b;
    bool scaled = nrhs >= 4;
    if (scaled) {
        a = getscale(prhs[2], "a", o1);
        b = getscale(prhs[3], "b", o1);
    }
    Index work;  // the entries read, which bound the output's where no gather repeats a row
    if (addwraps(J1.jc[J1.n], J2.jc[J2.n], &work) || work > maxentries)
        refuse("size", "J1 and J2 hold more entries together than the host can hold.");
    CscMatrix C = createoutput(plhs, o1.m, J1.n, 1);  // grown once, to the count
    Parallel parallel = callparallel(columnwork(work, J1.n));
    if (!summatrices(J1, J2, scaled ? &a : nullptr, scaled ? &b : nullptr, C, hostmemory(plhs[0]), parallel,
                     o1.gathered ? &o1.rows : nullptr, o2.gathered ? &o2.rows : nullptr))
        malformed(scaled && (a.sparse || b.sparse) ? "J1, J2, a or b" : "J1 or J2");
    trimoutput(plhs[0], C);
}
