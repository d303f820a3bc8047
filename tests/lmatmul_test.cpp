#include <algorithm>
#include <map>

#include "kernels/kernels.h"
#include "testutil.h"

namespace {

std::vector<std::string> reallocs(const testhost::Outcome &o)
{
    std::vector<std::string> r;
    for (const std::string &c : o.calls)
        if (c.rfind("mxRealloc", 0) == 0) r.push_back(c);
    return r;
}

TEST(LMatMul, GrowsInTheFirstColumnToTheProductTotal)
{
    Csc A = fromcolumns(3, {{{0, 1.0}, {1, 2.0}, {2, 3.0}}});
    testhost::Outcome o = run("jac_lmatmul", {testhost::sparse(A), testhost::sparse(fromcolumns(1, {{{0, 5.0}}}))});
    EXPECT_TRUE(samematrix(o.out, fromcolumns(3, {{{0, 5.0}, {1, 10.0}, {2, 15.0}}})));
    EXPECT_EQ(o.out.nzmax, 3u);
    // Each grown block is installed as soon as it exists: the rule's
    // (2 + 1) * (1 + 1) / 1 = 6 passes the call's 3 products, which it asks for.
    EXPECT_EQ(effects(o), (std::vector<std::string>{"mxCreateSparse_730 3 1 2 0", "mxRealloc 24", "mxSetIr_730 out",
                                                    "mxRealloc 24", "mxSetPr out", "mxSetNzmax_730 out 3",
                                                    "mxRealloc 24", "mxSetIr_730 out", "mxRealloc 24", "mxSetPr out",
                                                    "mxSetNzmax_730 out 3"}));
}

TEST(LMatMul, GrowsInTheLastColumnAsTheWorkedExample)
{
    Csc A = fromcolumns(2, {{{0, 1.0}, {1, 2.0}}});
    Csc J = fromcolumns(1, {{{0, 1.0}}, {{0, 1.0}}, {{0, 1.0}}});
    testhost::Outcome o = run("jac_lmatmul", {testhost::sparse(A), testhost::sparse(J)});
    EXPECT_EQ(o.out.jc, (std::vector<Index>{0, 2, 4, 6}));
    EXPECT_EQ(reallocs(o), (std::vector<std::string>{"mxRealloc 48", "mxRealloc 48",  // (4 + 1) * 4 / 3 = 6
                                                     "mxRealloc 48", "mxRealloc 48"}));
    EXPECT_EQ(o.out.nzmax, 6u);
}

TEST(LMatMul, MapsRowsAndSortsWhateverTheInputOrder)
{
    // Nx = 2: J lists X row by row, the output lists A*X column by column.
    Csc A = fromcolumns(2, {{{0, 1.0}, {1, 2.0}}, {{0, 3.0}, {1, 4.0}}});
    Csc J = fromcolumns(4, {{{0, 1.0}, {1, 2.0}, {2, 10.0}, {3, 20.0}}});
    testhost::Outcome o = run("jac_lmatmul", {testhost::sparse(A), testhost::sparse(J)});
    EXPECT_TRUE(samematrix(o.out, fromcolumns(4, {{{0, 31.0}, {1, 42.0}, {2, 62.0}, {3, 84.0}}})));
    // Rows stored in descending order in both operands.
    Csc B = fromcolumns(2, {{{1, 1.0}, {0, 2.0}}, {{1, 3.0}, {0, 4.0}}});
    Csc K = fromcolumns(2, {{{1, 10.0}, {0, 100.0}}});
    o = run("jac_lmatmul", {testhost::sparse(B), testhost::sparse(K)});
    EXPECT_TRUE(samematrix(o.out, fromcolumns(2, {{{0, 240.0}, {1, 130.0}}})));
}

TEST(LMatMul, OutputsWithoutEntriesKeepTheirCreatedCapacity)
{
    struct Case {
        const char *what;
        Csc A, J;
        Index created;
    };
    const Case cases[] = {
        {"no columns", fromcolumns(2, {{{0, 1.0}}}), fromcolumns(3, {}), 1},
        {"J without entries", fromcolumns(2, {{{0, 1.0}}}), fromcolumns(3, {{}, {}}), 1},
        {"every entry meets an empty column of A", fromcolumns(2, {{}, {{0, 1.0}}}),
         fromcolumns(4, {{{0, 1.0}, {1, 1.0}}, {{1, 3.0}}}), 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testhost::Outcome o = run("jac_lmatmul", {testhost::sparse(c.A), testhost::sparse(c.J)});
        EXPECT_EQ(o.out.m, c.J.m / c.A.n * c.A.m);
        EXPECT_EQ(o.out.jc, std::vector<Index>(c.J.n + 1, 0));
        EXPECT_EQ(o.out.nzmax, c.created);
        EXPECT_TRUE(reallocs(o).empty());
    }
}

// Products added in generation order, row by row, and the capacities the
// growth rule passes through as the new entries arrive, none past the call's
// number of products.
struct Expected {
    Csc c;
    std::vector<std::string> reallocs;
};

Expected reference(const Csc &A, const Csc &J)
{
    Index nx = J.m / A.n, cap = J.jc[J.n] + 1, t = 0, products = 0;
    for (Index p = 0; p < J.jc[J.n]; p++) products += A.jc[J.ir[p] / nx + 1] - A.jc[J.ir[p] / nx];
    Expected e;
    e.c.m = nx * A.m;
    e.c.n = J.n;
    e.c.jc.push_back(0);
    for (Index i = 0; i < J.n; i++) {
        std::map<Index, double> sum;  // the column's rows, ascending
        for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
            Index k = J.ir[p] / nx, b = J.ir[p] % nx;
            for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) {
                Index q = b * A.m + A.ir[s];
                double product = J.pr[p] * A.pr[s];
                auto at = sum.find(q);
                if (at != sum.end()) {
                    at->second = product + at->second;
                    continue;
                }
                if (t >= cap) {
                    cap = std::min((cap + 1) * (J.n + 1) / (i + 1), products);
                    e.reallocs.insert(e.reallocs.end(), 2, "mxRealloc " + std::to_string(cap * 8));
                }
                t++;
                sum[q] = product;
            }
        }
        for (const auto &[q, v] : sum) {
            e.c.ir.push_back(q);
            e.c.pr.push_back(v);
        }
        e.c.jc.push_back(e.c.ir.size());
    }
    if (t) e.reallocs.insert(e.reallocs.end(), 2, "mxRealloc " + std::to_string(t * 8));
    return e;
}

// Shuffles the stored entries within each column, values with their rows.
void shufflecolumns(Csc &c, std::mt19937_64 &g)
{
    for (Index j = 0; j < c.n; j++) {
        std::vector<std::pair<Index, double>> col;
        for (Index p = c.jc[j]; p < c.jc[j + 1]; p++) col.push_back({c.ir[p], c.pr[p]});
        std::shuffle(col.begin(), col.end(), g);
        for (Index p = c.jc[j]; p < c.jc[j + 1]; p++) std::tie(c.ir[p], c.pr[p]) = col[p - c.jc[j]];
    }
}

TEST(LMatMul, MatchesOrderedSumsAndGrowthBitForBit)
{
    std::mt19937_64 g(33);
    struct Shape {
        Index ma, na, nx, nj;
        double adensity, jdensity;
    };
    const Shape shapes[] = {
        {3, 4, 1, 5, 0.5, 0.5},  {5, 3, 4, 6, 0.4, 0.3},  {1, 1, 1, 3, 1.0, 1.0},   {8, 2, 7, 1, 0.8, 0.9},
        {10, 6, 3, 20, 0.3, 0.1}, {4, 5, 2, 4, 0.0, 0.5}, {6, 4, 3, 8, 0.6, 0.0},  {40, 30, 2, 3, 0.2, 0.5},
        {2, 50, 1, 40, 1.0, 0.05},
    };
    for (const Shape &s : shapes)
        for (bool shuffled : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "Ma " << s.ma << " Na " << s.na << " Nx " << s.nx << " NJ " << s.nj
                                              << " shuffled " << shuffled);
            Csc A = randomsparse(g, s.ma, s.na, s.adensity), J = randomsparse(g, s.nx * s.na, s.nj, s.jdensity);
            if (shuffled) {
                shufflecolumns(A, g);
                shufflecolumns(J, g);
            }
            Expected want = reference(A, J);
            testhost::Outcome o = run("jac_lmatmul", {testhost::sparse(A), testhost::sparse(J)});
            ASSERT_TRUE(o.returned);
            EXPECT_TRUE(samematrix(o.out, want.c));
            EXPECT_EQ(reallocs(o), want.reallocs);
            EXPECT_EQ(o.out.nzmax, want.c.ir.empty() ? J.jc[s.nj] + 1 : want.c.ir.size());
        }
}

// Long columns: products in descending output rows (an anti-diagonal A),
// many products meeting on few rows, and columns whose products outnumber the
// free capacity, so that the growth steps fall inside them.
TEST(LMatMul, LongColumnsInAnyOrderMatchOrderedSumsAndGrowth)
{
    std::mt19937_64 g(34);
    const Index na = 300;
    std::vector<std::vector<std::pair<Index, double>>> anti(na), dense(4), all(1);
    for (Index k = 0; k < na; k++) {
        anti[k] = {{na - 1 - k, 1.0 + static_cast<double>(k)}};
        all[0].push_back({k, randomvalue(g)});
    }
    for (Index k = 0; k < 4; k++)
        for (Index r = 0; r < 50; r++) dense[k].push_back({r, randomvalue(g)});
    // Output rows of 2^61 times 8 or more entries of a column pass 2^64: J's
    // rows k*Nx + b for k = 0, 1, 2 meet on A's shared row 7, in any order.
    const Index wide = Index(1) << 40, nxwide = Index(1) << 21;
    Csc Awide = fromcolumns(wide, {{{0, 1.5}, {7, 0.1}, {wide - 1, -3.0}},
                                   {{3, 0.5}, {7, 0.3}, {wide / 2, 4.0}},
                                   {{7, 0.7}, {9, 1.0}}});
    std::vector<std::pair<Index, double>> pairs;
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (Index b = 0; b < 40; b++)
        for (Index k = 0; k < 3; k++) pairs.push_back({k * nxwide + (b < 39 ? 3 * b : nxwide - 1), unit(g)});
    Csc Jwide = fromcolumns(3 * nxwide, {pairs, {pairs.begin(), pairs.begin() + 3}, pairs, pairs, pairs});
    shufflecolumns(Jwide, g);
    struct Case {
        const char *what;
        Csc A, J;
    };
    const Case cases[] = {
        {"output rows times entries beyond 2^64", Awide, Jwide},
        {"descending products", fromcolumns(na, anti), fromcolumns(na, {all[0], all[0], {}, all[0]})},
        {"products meeting on few rows", fromcolumns(50, dense), randomsparse(g, 4 * 20, 6, 0.9)},
        {"growth inside long columns", randomsparse(g, 40, 30, 0.5), randomsparse(g, 30 * 5, 12, 0.6)},
        {"columns of many thousand products", randomsparse(g, 200, 100, 0.5), randomsparse(g, 100 * 3, 3, 0.5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Expected want = reference(c.A, c.J);
        testhost::Outcome o = run("jac_lmatmul", {testhost::sparse(c.A), testhost::sparse(c.J)});
        EXPECT_TRUE(samematrix(o.out, want.c));
        EXPECT_EQ(reallocs(o), want.reallocs);
    }
}

}  // namespace

namespace {

std::vector<std::string> scratchcalls(const testhost::Outcome &o)
{
    std::vector<std::string> r;
    for (const std::string &c : o.calls)
        if (c.rfind("mxMalloc", 0) == 0 || c.rfind("mxFree", 0) == 0) r.push_back(c);
    return r;
}

// Columns of exactly the products wanted, at the output rows' threshold
// between sorting a column and summing it through the accumulator, one below
// and one above: A's columns of 1 to 3 entries, rows in a band of a few so
// that products meet, values that cancel, overflow and carry -0, NaN and Inf.
// The sums come out in generation order bit for bit, with the growth steps
// of one product at a time; the accumulator (a sum and a bit a row) is taken
// once in a call with a column that sums, and never in one without.
TEST(LMatMul, SummedColumnsMatchOrderedSumsOnEitherSideOfTheThreshold)
{
    std::mt19937_64 g(35);
    const double pool[] = {1.0, -1.0, 0.0, -0.0, 0.5, -0.5, 1e308, -1e308, std::nan(""), INFINITY, 3.0, -3.0};
    auto value = [&] { return pool[g() % (sizeof pool / sizeof pool[0])]; };
    const Index ma = sumevery * 12, na = 60;
    // A's column k holds k % 3 + 1 entries in rows 7 to 46.
    std::vector<std::vector<std::pair<Index, double>>> acols(na);
    for (Index k = 0; k < na; k++)
        while (acols[k].size() < k % 3 + 1) {
            Index r = 7 + g() % 40;
            bool fresh = true;
            for (auto &e : acols[k]) fresh &= e.first != r;
            if (fresh) acols[k].push_back({r, value()});
        }
    Csc A = fromcolumns(ma, acols);
    shufflecolumns(A, g);
    // A column of J with exactly the products wanted.
    auto jcolumn = [&](Index nx, Index products) {
        std::vector<std::pair<Index, double>> col;
        std::vector<bool> used(nx * na);
        for (Index left = products; left > 0;) {
            Index w = g() % (nx * na), k = w / nx;
            if (used[w] || k % 3 + 1 > left) continue;
            used[w] = true;
            col.push_back({w, value()});
            left -= k % 3 + 1;
        }
        return col;
    };
    struct Case {
        const char *what;
        Index nx;
        std::vector<int> sides;  // each column's products: the threshold plus this
        bool summed;
    };
    const Case cases[] = {
        {"below", 1, {-1, -1, -1, -2}, false},
        {"at", 1, {0, 0, 0}, true},
        {"above", 1, {1, 5, 40}, true},
        {"below and above in turn", 1, {-1, 0, -3, 1, -1, 30}, true},
        {"two columns of X, below", 2, {-1, -1}, false},
        {"two columns of X, at and above", 2, {0, 3, 0}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Index rows = c.nx * ma, threshold = rows / sumevery;
        ASSERT_TRUE(summingpays(rows, threshold));
        ASSERT_FALSE(summingpays(rows, threshold - 1));
        std::vector<std::vector<std::pair<Index, double>>> jcols;
        for (int side : c.sides) jcols.push_back(jcolumn(c.nx, static_cast<Index>(static_cast<int>(threshold) + side)));
        Csc J = fromcolumns(c.nx * na, jcols);
        Expected want = reference(A, J);
        testhost::Outcome o = run("jac_lmatmul", {testhost::sparse(A), testhost::sparse(J)});
        ASSERT_TRUE(o.returned);
        EXPECT_TRUE(samematrix(o.out, want.c));
        EXPECT_EQ(reallocs(o), want.reallocs);
        // The accumulator's two blocks, one after the other, larger than any
        // column's products; each block taken is given back.
        std::vector<std::string> calls = scratchcalls(o), sums = {"mxMalloc " + std::to_string(rows * 8),
                                                                   "mxMalloc " + std::to_string((rows + 63) / 64 * 8)};
        EXPECT_EQ(std::search(calls.begin(), calls.end(), sums.begin(), sums.end()) != calls.end(), c.summed);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), sums[0]), c.summed ? 1 : 0);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "mxFree") * 2, static_cast<std::ptrdiff_t>(calls.size()));
    }
}

}  // namespace
