// A libFuzzer target for one plug-in (its mexFunction is linked in): host
// arrays of random class, storage, shape and content go to the plug-in through
// the stand-in. Every call must return a well-formed output or raise an error
// with a message; the stand-in's checks and AddressSanitizer catch the rest.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "testhost/testhost.h"

extern "C" void mexFunction(int, mxArray *[], int, const mxArray *[]);

namespace {

Index pickrows(FuzzedDataProvider &f, bool sparse)
{
    static const Index huge[] = {Index(1) << 31, (Index(1) << 32) + 1, Index(1) << 40, Index(1) << 62,
                                 Index(1) << 63, ~Index(0)};
    if (sparse && f.ConsumeIntegralInRange(0, 15) == 0) return huge[f.ConsumeIntegralInRange<size_t>(0, 5)];
    return f.ConsumeIntegralInRange<Index>(0, 12);
}

double pickvalue(FuzzedDataProvider &f)
{
    static const double special[] = {0.0, -0.0, 1.0, 2.0, 2.9, 0.5, -3.0, 3.0, 6.0,
                                     std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL, 1e300, 1e-300};
    if (f.ConsumeBool()) return special[f.ConsumeIntegralInRange<size_t>(0, 13)];
    return f.ConsumeFloatingPoint<double>();
}

mxArray *pickarray(FuzzedDataProvider &f)
{
    int kind = f.ConsumeIntegralInRange(0, 9);  // mostly double and logical
    bool sparse = f.ConsumeBool(), complex = f.ConsumeIntegralInRange(0, 7) == 0;
    if (kind >= 6 || complex) {
        const ClassId other[] = {ClassId::Char, ClassId::Single, ClassId::Int32, ClassId::Cell};
        ClassId cls = complex ? ClassId::Double : other[kind % 4];
        return testhost::array(cls, sparse && cls == ClassId::Double, complex, f.ConsumeIntegralInRange<Index>(0, 4),
                               f.ConsumeIntegralInRange<Index>(0, 4));
    }
    bool logical = kind >= 4;
    Index m = pickrows(f, sparse), n = f.ConsumeIntegralInRange<Index>(0, 8);
    if (!sparse) {
        std::vector<double> x(m * n);
        std::vector<unsigned char> b(m * n);
        for (Index k = 0; k < m * n; k++) {
            x[k] = pickvalue(f);
            b[k] = f.ConsumeBool();
        }
        return logical ? testhost::denselogical(m, n, b) : testhost::dense(m, n, x);
    }
    std::vector<Index> jc{0}, ir;
    std::vector<double> pr;
    std::vector<unsigned char> b;
    for (Index j = 0; j < n; j++) {
        Index row = 0, count = f.ConsumeIntegralInRange<Index>(0, 6);
        for (Index k = 0; k < count && row < m; k++) {  // rows ascend strictly, below m
            Index room = m - row;
            row += f.ConsumeIntegralInRange<Index>(0, room < 4 ? room - 1 : 3);
            if (f.ConsumeIntegralInRange(0, 15) == 0 && room > 8) row = m - 1 - f.ConsumeIntegralInRange<Index>(0, 3);
            ir.push_back(row);
            pr.push_back(pickvalue(f));
            b.push_back(1);
            row++;
        }
        jc.push_back(ir.size());
    }
    return logical ? testhost::sparselogical(m, n, jc, ir, b) : testhost::sparse(m, n, jc, ir, pr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider f(data, size);
    std::vector<mxArray *> in(f.ConsumeIntegralInRange(0, 3));
    for (mxArray *&a : in) a = pickarray(f);
    testhost::Options options;
    options.nlhs = f.ConsumeIntegralInRange(0, 2);
    options.host = f.ConsumeBool() ? testhost::Personality::Octave : testhost::Personality::Matlab;
    options.failat = f.ConsumeIntegralInRange(0, 3) == 0 ? f.ConsumeIntegralInRange(1, 6) : 0;
    testhost::Outcome o = testhost::call(mexFunction, std::vector<const mxArray *>(in.begin(), in.end()), options);
    for (mxArray *a : in) testhost::destroy(a);
    for (const std::string &fault : o.faults) std::fprintf(stderr, "stand-in: %s\n", fault.c_str());
    bool named = o.message.rfind("jac_", 0) == 0 || o.message.rfind("Tangorix", 0) == 0 || o.message == "Out of memory.";
    if (!o.faults.empty() || (!o.returned && !named)) {
        std::fprintf(stderr, "returned %d, message '%s'\n", o.returned, o.message.c_str());
        std::abort();
    }
    return 0;
}
