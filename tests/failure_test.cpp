// Every allocation of a call can fail: in a host like MATLAB the host ends the
// call, in one like Octave mxRealloc gives NULL. Either way the call must end
// with an error, leave the output recording only live blocks (the host frees
// them), and touch nothing freed; AddressSanitizer watches the last part.
#include <functional>

#include "testutil.h"

namespace {

struct Call {
    const char *plugin;
    std::function<std::vector<mxArray *>()> inputs;
};

// Calls that take every kind of allocation their plug-in makes.
std::vector<Call> representative()
{
    std::mt19937_64 g(41);
    Csc J = randomsparse(g, 3 * 40, 5, 0.5), v = randomsparse(g, 120, 1, 0.5);
    Csc longJ = randomsparse(g, 3000 * 4, 2, 0.9);  // long columns: radix sort with scratch
    Csc J2 = randomsparse(g, 3 * 40, 5, 0.5);
    Csc A = randomsparse(g, 30, 40, 0.3), JX = randomsparse(g, 40 * 3, 6, 0.5);
    Csc Along = randomsparse(g, 200, 100, 0.5), JXlong = randomsparse(g, 100 * 3, 3, 0.5);
    auto in = [](mxArray *a, mxArray *b) { return std::vector<mxArray *>{a, b}; };
    std::vector<double> longp(12000);  // every row of longJ, reversed, and row 1 again: long unsorted columns
    for (Index k = 0; k < 12000; k++) longp[k] = static_cast<double>(12000 - k);
    longp.push_back(1.0);
    Csc A3 = fromcolumns(3, {{{0, 1.0}, {1, 2.0}, {2, 3.0}}}), J1 = fromcolumns(1, {{{0, 5.0}}});
    Csc longv = randomsparse(g, longp.size(), 1, 0.5);
    return {
        {"jac_rowscale", [=] { return in(testhost::sparse(v), testhost::sparse(J)); }},
        {"jac_rowscale", [=] { return in(testhost::dense(120, 1, std::vector<double>(120, 2.0)), testhost::sparse(J)); }},
        {"jac_transpose", [=] { return in(testhost::sparse(J), testhost::scalar(3.0)); }},
        {"jac_matvec",
         [=] { return in(testhost::sparse(longJ), testhost::sparse(4, 1, {0, 3}, {0, 1, 3}, {1.0, 2.0, 3.0})); }},
        {"jac_matvec", [=] { return in(testhost::sparse(J), testhost::dense(3, 1, {1.0, 2.0, 3.0})); }},
        {"jac_matvec", [=] { return in(testhost::sparse(J), testhost::denselogical(3, 1, {1, 0, 1})); }},
        {"jac_lmatmul", [=] { return in(testhost::sparse(A), testhost::sparse(JX)); }},
        {"jac_lmatmul", [=] { return in(testhost::sparse(Along), testhost::sparse(JXlong)); }},
        {"jac_lmatmul", [=] { return in(testhost::sparse(A3), testhost::sparse(J1)); }},  // grows in column 0
        {"jac_rows", [=] { return in(testhost::sparse(J), testhost::dense(1, 3, {5.0, 6.0, 7.0})); }},  // a slice
        {"jac_rows", [=] { return in(testhost::sparse(longJ), testhost::dense(1, 6, {12000, 1, 0, 77, 77, 5})); }},
        {"jac_rows", [=] { return in(testhost::sparse(longJ), testhost::dense(1, longp.size(), longp)); }},  // sorts
        {"jac_sum", [=] { return in(testhost::sparse(J), testhost::sparse(J2)); }},
        // Parts listed in a host block, a long column sorted through scratch.
        {"jac_stack", [=] { return std::vector<mxArray *>{testhost::dense(1, 2, {3.0, 3.0}), testhost::sparse(J), testhost::sparse(J2)}; }},
        {"jac_stack",
         [=] {
             std::vector<mxArray *> parts{testhost::dense(1, 20, std::vector<double>(20, 1.0))};
             for (int i = 0; i < 20; i++) parts.push_back(testhost::sparse(longJ));
             return parts;
         }},
        // A sparse scale spread over scratch, beside a full one.
        {"jac_sum",
         [=] {
             return std::vector<mxArray *>{testhost::sparse(J), testhost::sparse(J2), testhost::sparse(v),
                                           testhost::dense(120, 1, std::vector<double>(120, 2.0))};
         }},
        // Row indices: a map of J's rows beside a gather into scratch of
        // long unsorted columns, and a sparse scale spread over scratch.
        {"jac_sum",
         [=] {
             std::vector<double> slice(longp.size(), 0.0);  // every row, then a 0
             for (Index k = 0; k < 12000; k++) slice[k] = static_cast<double>(k + 1);
             return std::vector<mxArray *>{testhost::sparse(longJ), testhost::sparse(longJ), testhost::sparse(longv),
                                           testhost::scalar(2.0),
                                           testhost::dense(1, slice.size(), slice), testhost::dense(1, longp.size(), longp)};
         }},
    };
}

TEST(Failure, EveryAllocationThatFailsEndsTheCallCleanly)
{
    for (const Call &c : representative()) {
        testhost::Outcome clean = run(c.plugin, c.inputs());
        ASSERT_GT(clean.allocations, 0);
        for (testhost::Personality host : {testhost::Personality::Matlab, testhost::Personality::Octave})
            for (int k = 1; k <= clean.allocations; k++) {
                bool octave = host == testhost::Personality::Octave;
                SCOPED_TRACE(::testing::Message() << c.plugin << ", " << (octave ? "Octave" : "MATLAB") << ", allocation "
                                                  << k << " of " << clean.allocations);
                testhost::Options options;
                options.host = host;
                options.failat = k;
                testhost::Outcome o = run(c.plugin, c.inputs(), options);  // run() fails on any fault
                EXPECT_FALSE(o.returned);
                bool hosterror = o.identifier.empty() && o.message == "Out of memory.";
                bool ours = o.identifier == std::string("jacmex:") + c.plugin + ":outOfMemory";
                // The refusal of a logical x allocates its message first.
                bool refusal = o.message.rfind("Tangorix", 0) == 0;
                EXPECT_TRUE(hosterror || ours || refusal) << o.identifier << " " << o.message;
            }
    }
}

// A host like Octave zero-fills new blocks and records a capacity of 1 where 0
// is asked; results are the same as in a host like MATLAB.
TEST(Failure, BothHostsGiveTheSameResults)
{
    for (const Call &c : representative()) {
        SCOPED_TRACE(c.plugin);
        testhost::Options octave;
        octave.host = testhost::Personality::Octave;
        testhost::Outcome m = run(c.plugin, c.inputs()), o = run(c.plugin, c.inputs(), octave);
        ASSERT_EQ(m.returned, o.returned);
        if (!m.returned) continue;
        EXPECT_TRUE(samematrix(o.out, m.out));
        EXPECT_EQ(o.out.nzmax, m.out.nzmax ? m.out.nzmax : 1);
        EXPECT_EQ(effects(o), effects(m));
    }
}

}  // namespace
