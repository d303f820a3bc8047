#include <algorithm>

#include "testutil.h"

namespace {

// J(p, :) read off J's columns: output row k takes J's row p[k] - 1, none
// where p[k] is 0.
Csc reference(const Csc &J, const std::vector<double> &p)
{
    Csc c;
    c.m = p.size();
    c.n = J.n;
    c.jc.push_back(0);
    for (Index i = 0; i < J.n; i++) {
        for (Index k = 0; k < p.size(); k++)
            for (Index e = J.jc[i]; e < J.jc[i + 1]; e++)
                if (p[k] != 0.0 && J.ir[e] == static_cast<Index>(p[k]) - 1) {
                    c.ir.push_back(k);
                    c.pr.push_back(J.pr[e]);
                }
        c.jc.push_back(c.ir.size());
    }
    return c;
}

mxArray *indices(const std::vector<double> &p) { return testhost::dense(1, p.size(), p); }

// The output is made empty and grown once to its count, which the call
// counts first: a call that gives no entry grows nothing. Scratch, given
// back: the rows' positions looked up, or for a slice each column's window.
// Nothing is trimmed.
TEST(Rows, GrowsOnceToItsCountAndGivesBackItsScratch)
{
    Csc J = fromcolumns(4, {{{0, 1.0}, {1, 2.0}, {3, 5.0}}, {}, {{1, 3.0}, {2, 4.0}}});
    struct Case {
        std::vector<double> p;
        Csc want;
        Index scratch;  // entries
    };
    const Case cases[] = {
        {{4, 0, 2, 2}, fromcolumns(4, {{{0, 5.0}, {2, 2.0}, {3, 2.0}}, {}, {{2, 3.0}, {3, 3.0}}}), 3 + 2 + 3},  // rows 2 to 4, 2 more, 3 in p
        {{1, 2, 3}, fromcolumns(3, {{{0, 1.0}, {1, 2.0}}, {}, {{1, 3.0}, {2, 4.0}}}), 3},  // a window a column
    };
    for (const Case &c : cases) {
        testhost::Outcome o = run("jac_rows", {testhost::sparse(J), indices(c.p)});
        ASSERT_TRUE(o.returned) << o.message;
        EXPECT_TRUE(samematrix(o.out, c.want));
        std::vector<std::string> want = {std::string("mxCreateSparse_730 ") + std::to_string(c.p.size()) + " 3 0 0"};
        want.push_back("mxMalloc " + std::to_string(8 * c.scratch));
        std::string bytes = std::to_string(8 * c.want.ir.size());
        want.insert(want.end(), {"mxRealloc " + bytes, "mxSetIr_730 out", "mxRealloc " + bytes, "mxSetPr out",
                                 "mxSetNzmax_730 out " + std::to_string(c.want.ir.size())});
        want.push_back("mxFree");
        EXPECT_EQ(effects(o), want);
    }
    Csc norow3 = fromcolumns(4, {{{0, 1.0}}, {}, {{3, 2.0}}});
    testhost::Outcome none = run("jac_rows", {testhost::sparse(norow3), indices({0, 3, 3})});
    ASSERT_TRUE(none.returned);
    EXPECT_EQ(none.out.nzmax, 0u);
    EXPECT_EQ(effects(none), (std::vector<std::string>{"mxCreateSparse_730 3 3 0 0", "mxMalloc 40", "mxFree"}));
    // A slice of a J of no columns asks for a block of one window, not of 0
    // bytes, which a host may give as NULL.
    testhost::Outcome nocolumns = run("jac_rows", {testhost::sparse(fromcolumns(4, {})), indices({2, 3})});
    ASSERT_TRUE(nocolumns.returned);
    EXPECT_EQ(effects(nocolumns), (std::vector<std::string>{"mxCreateSparse_730 2 0 0 0", "mxMalloc 8", "mxFree"}));
}

// Every way the kernel finds rows, on random J with every kind of value:
// slices, permutations (all rows or some), repeats, zeros, rows far apart
// (searched), positions that come out unsorted in long columns (sorted with
// scratch) and short ones (placed by rank).
TEST(Rows, MatchesTheRowGatherBitForBit)
{
    std::mt19937_64 g(11);
    struct Shape {
        Index m, n;
        double density;
    };
    const Shape shapes[] = {{0, 3, 0.5}, {1, 4, 1.0}, {7, 5, 0.5}, {40, 20, 0.2}, {300, 3, 0.9}, {2000, 2, 0.7}, {9, 0, 0.5}};
    for (const Shape &s : shapes) {
        Csc J = randomsparse(g, s.m, s.n, s.density);
        std::vector<std::vector<double>> ps = {{}, {0, 0}};
        std::vector<double> all(s.m);
        for (Index r = 0; r < s.m; r++) all[r] = static_cast<double>(r + 1);
        if (s.m) {
            ps.push_back(all);                                                      // every row, a slice
            ps.push_back(std::vector<double>(all.begin() + s.m / 3, all.end()));    // a slice from a later row
            std::vector<double> shuffled = all;
            std::shuffle(shuffled.begin(), shuffled.end(), g);
            ps.push_back(shuffled);                                                 // a permutation of all
            ps.push_back(std::vector<double>(shuffled.begin(), shuffled.begin() + (s.m + 1) / 2));  // of some
            std::vector<double> repeats(3 * s.m);
            std::uniform_int_distribution<Index> any(0, s.m);
            for (double &r : repeats) r = static_cast<double>(any(g));
            ps.push_back(repeats);                                                  // repeats and zeros, unsorted
            std::sort(repeats.begin(), repeats.end());
            ps.push_back(repeats);                                                  // sorted
            std::vector<double> reversed(all.rbegin(), all.rend());
            ps.push_back(reversed);
            ps.push_back({static_cast<double>(s.m), 1.0});                          // two rows far apart for their count
        }
        for (const std::vector<double> &p : ps) {
            SCOPED_TRACE(::testing::Message() << s.m << "x" << s.n << ", p of " << p.size());
            testhost::Outcome o = run("jac_rows", {testhost::sparse(J), indices(p)});
            ASSERT_TRUE(o.returned) << o.message;
            Csc want = reference(J, p);
            EXPECT_TRUE(samematrix(o.out, want));
            EXPECT_EQ(o.out.nzmax, want.ir.size());
        }
    }
}

// Rows far apart for their count are searched, with scratch of two entries
// for each nonzero element of p, whatever J's row count.
TEST(Rows, RowsFarApartAreSearchedWithScratchOfTheirCount)
{
    const Index m = Index(1) << 50;
    Csc J = fromcolumns(m, {{{3, 1.0}, {m - 1, 2.0}}, {{5, 3.0}}});
    testhost::Outcome o = run("jac_rows", {testhost::sparse(J), indices({static_cast<double>(m), 0, 6, 4, 6})});
    ASSERT_TRUE(o.returned) << o.message;
    EXPECT_TRUE(samematrix(o.out, fromcolumns(5, {{{0, 2.0}, {3, 1.0}}, {{2, 3.0}, {4, 3.0}}})));
    EXPECT_EQ(effects(o)[1], "mxMalloc 64");
}

}  // namespace
