#include <algorithm>
#ifndef _WIN32
#include "sysrecord.h"
#endif
#include "testutil.h"

namespace {

// The rows of J moved to their places in the transposed d-by-a value, read off
// a dense picture of each column.
Csc reference(const Csc &J, Index d)
{
    Index a = J.m / d;
    Csc c;
    c.m = a * d;
    c.n = J.n;
    c.jc.push_back(0);
    for (Index i = 0; i < J.n; i++) {
        std::vector<int> stored(c.m, 0);
        std::vector<double> value(c.m);
        for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
            Index r = J.ir[p] % d, s = J.ir[p] / d;  // element (r, s) of X
            stored[s + a * r] = 1;
            value[s + a * r] = J.pr[p];
        }
        for (Index row = 0; row < c.m; row++)
            if (stored[row]) {
                c.ir.push_back(row);
                c.pr.push_back(value[row]);
            }
        c.jc.push_back(c.ir.size());
    }
    return c;
}

TEST(Transpose, MovesRowsAsTheWorkedExample)
{
    // M = 6, d = 2: rows 0..5 become 0, 3, 1, 4, 2, 5.
    Csc J = fromcolumns(6, {{{1, 10.0}, {2, 20.0}}, {{0, 1.0}, {1, 2.0}, {2, 3.0}, {3, 4.0}, {4, 5.0}, {5, 6.0}}});
    testhost::Outcome o = run("jac_transpose", {testhost::sparse(J), testhost::scalar(2.0)});
    EXPECT_TRUE(samematrix(
        o.out, fromcolumns(6, {{{1, 20.0}, {3, 10.0}}, {{0, 1.0}, {1, 3.0}, {2, 5.0}, {3, 2.0}, {4, 4.0}, {5, 6.0}}})));
    EXPECT_EQ(o.out.nzmax, 8u);
}

TEST(Transpose, MatchesTheRowPermutationBitForBit)
{
    std::mt19937_64 g(9);
    struct Shape {
        Index d, a, n;
        double density;
    };
    const Shape shapes[] = {
        {1, 7, 5, 0.5},    {7, 1, 5, 0.5},    {2, 3, 4, 0.7},    {3, 40, 6, 1.0},  // columns of 120 entries
        {50, 40, 3, 0.05}, {4, 5, 30, 0.15},  {17, 1, 2, 1.0},   {3, 6, 3, 1.0},   // columns of 17 and 18
        {2, 4, 3, 1.0},    {3, 4, 10, 0.8},   {9, 1, 2, 1.0},   {3, 3, 20, 0.5},  // columns of 8, 9 to 12, 9, any
        {3, 0, 4, 0.5},    {5, 4, 0, 0.5},    {6, 6, 5, 0.0},
    };
    for (const Shape &s : shapes)
        for (double extra : {0.0, 0.9}) {  // a d of 2.9 acts as 2
            SCOPED_TRACE(::testing::Message() << "d " << s.d << " a " << s.a << " N " << s.n << " density "
                                              << s.density);
            Csc J = randomsparse(g, s.d * s.a, s.n, s.density);
            testhost::Outcome o =
                run("jac_transpose", {testhost::sparse(J), testhost::scalar(static_cast<double>(s.d) + extra)});
            ASSERT_TRUE(o.returned);
            EXPECT_TRUE(samematrix(o.out, reference(J, s.d)));
            EXPECT_EQ(o.out.nzmax, J.jc[s.n]);
        }
}

// The reseed shows in the call record only where the test can interpose
// time() and srand() between the plug-in and the C library: on Linux, where
// the dynamic linker binds them to the test's own. A Windows plug-in imports
// them from msvcrt.dll directly, so these two tests are Linux-only.
#ifndef _WIN32
TEST(Transpose, ReseedsFirstAndNeverTrims)
{
    testhost::Outcome o = run("jac_transpose", {testhost::sparse(fromcolumns(4, {{{3, 1.0}}, {}})), testhost::scalar(2.0)});
    EXPECT_EQ(o.calls.front(), "time");
    EXPECT_EQ(effects(o), (std::vector<std::string>{"time", "srand", "mxCreateSparse_730 4 2 1 0"}));
}

// A column of 17 entries is sorted by insertion, one of 18 by one pass of
// the quicksort: three draws, both parts then short.
TEST(Transpose, DrawsThreeNumbersForAColumnOfEighteen)
{
    for (Index len : {Index(17), Index(18)}) {
        SCOPED_TRACE(len);
        std::vector<std::pair<Index, double>> column;
        for (Index r = 0; r < len; r++) column.push_back({2 * r, static_cast<double>(r)});
        Csc J = fromcolumns(2 * len, {column});  // d = 2: row 2r of J becomes row r
        testhost::Outcome o = run("jac_transpose", {testhost::sparse(J), testhost::scalar(2.0)});
        EXPECT_TRUE(samematrix(o.out, reference(J, 2)));
        EXPECT_EQ(std::count(o.calls.begin(), o.calls.end(), "rand"), len < 18 ? 0 : 3);
    }
}

TEST(Transpose, TheClockChangesOnlyThePivots)
{
    std::mt19937_64 g(10);
    Csc J = randomsparse(g, 40 * 30, 4, 0.5);
    fakeclock = 1000;
    testhost::Outcome first = run("jac_transpose", {testhost::sparse(J), testhost::scalar(40.0)});
    fakeclock = 987654;
    testhost::Outcome second = run("jac_transpose", {testhost::sparse(J), testhost::scalar(40.0)});
    fakeclock = 0;
    EXPECT_TRUE(samematrix(first.out, second.out));
    EXPECT_TRUE(samematrix(first.out, reference(J, 40)));
}
#endif

}  // namespace
