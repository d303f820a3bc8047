#include <algorithm>

#include "kernels/kernels.h"
#include "testutil.h"

namespace {

const char *indicator =
    "Tangorix does not support matrix-(indicator-valued vector) multiplication. Use Subsetting instead of multiplication.";

// J of the worked example: 6 by 2, b = 2 for a three-element x.
Csc example() { return fromcolumns(6, {{{0, 1.0}, {1, 2.0}, {3, 3.0}, {5, 4.0}}, {{1, 5.0}, {2, 6.0}, {4, 7.0}}}); }

TEST(MatVec, WorkedExampleWithADenseVector)
{
    testhost::Outcome o = run("jac_matvec", {testhost::sparse(example()), testhost::dense(3, 1, {10.0, 20.0, 30.0})});
    EXPECT_TRUE(samematrix(o.out, fromcolumns(2, {{{0, 10.0}, {1, 200.0}}, {{0, 330.0}, {1, 50.0}}})));
    EXPECT_EQ(o.out.nzmax, 4u);
    EXPECT_EQ(effects(o), (std::vector<std::string>{"mxCreateSparse_730 2 2 7 0", "mxRealloc 32", "mxSetIr_730 out",
                                                    "mxRealloc 32", "mxSetPr out", "mxSetNzmax_730 out 4"}));
}

// The same J with a sparse x that stores rows 0 and 2 (values 10 and 30) of
// m1 rows, J's rows spread over m1 blocks of 2: x's rows are looked up
// through a position map while J has an entry for every mapevery of them (7
// entries: up to 8 * mapevery - 1 rows), and searched without scratch beyond.
TEST(MatVec, WorkedExampleWithASparseVector)
{
    const std::vector<std::string> trim = {"mxRealloc 32", "mxSetIr_730 out", "mxRealloc 32", "mxSetPr out",
                                           "mxSetNzmax_730 out 4"};
    const Index mapped = 8 * mapevery - 1;  // the most rows 7 lookups map
    for (Index m1 : {Index(3), mapped, mapped + 1, Index(1) << 40}) {
        SCOPED_TRACE(m1);
        Csc J = example();
        J.m = 2 * m1;
        testhost::Outcome o = run("jac_matvec", {testhost::sparse(J), testhost::sparse(m1, 1, {0, 2}, {0, 2}, {10.0, 30.0})});
        EXPECT_TRUE(samematrix(o.out, fromcolumns(2, {{{0, 10.0}, {1, 140.0}}, {{0, 210.0}, {1, 50.0}}})));
        std::vector<std::string> want = {"mxCreateSparse_730 2 2 7 0"};
        if (m1 <= mapped) want.insert(want.end(), {"mxMalloc " + std::to_string(m1 * 8), "mxFree"});
        want.insert(want.end(), trim.begin(), trim.end());
        EXPECT_EQ(effects(o), want);
    }
}

// x(k) for every row of a random x, and whether it takes part.
struct Vector {
    mxArray *array;
    std::vector<bool> stored;
    std::vector<double> x;
};

Vector randomvector(std::mt19937_64 &g, bool sparse, Index m1, Index ncols, double density)
{
    Vector v{nullptr, std::vector<bool>(m1, true), std::vector<double>(m1)};
    if (!sparse) {
        std::vector<double> x(m1 * ncols);
        for (double &e : x) e = randomvalue(g);
        std::copy(x.begin(), x.begin() + m1, v.x.begin());
        v.array = testhost::dense(m1, ncols, x);
        return v;
    }
    Csc s = randomsparse(g, m1, ncols, density);
    std::fill(v.stored.begin(), v.stored.end(), false);
    for (Index p = 0; p < s.jc[1]; p++) {
        v.stored[s.ir[p]] = true;
        v.x[s.ir[p]] = s.pr[p];
    }
    v.array = testhost::sparse(s);
    return v;
}

// Sums in J's stored order on a dense accumulator: the first product stored
// as it is, each later one added as product + running value.
Csc reference(const Csc &J, const Vector &v, Index b)
{
    Csc c;
    c.m = b;
    c.n = J.n;
    c.jc.push_back(0);
    for (Index i = 0; i < J.n; i++) {
        std::vector<bool> has(b, false);
        std::vector<double> sum(b);
        for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
            Index r = J.ir[p] % b, k = J.ir[p] / b;
            if (!v.stored[k]) continue;
            double product = J.pr[p] * v.x[k];
            sum[r] = has[r] ? product + sum[r] : product;
            has[r] = true;
        }
        for (Index r = 0; r < b; r++)
            if (has[r]) {
                c.ir.push_back(r);
                c.pr.push_back(sum[r]);
            }
        c.jc.push_back(c.ir.size());
    }
    return c;
}

TEST(MatVec, MatchesOrderedSumsBitForBit)
{
    std::mt19937_64 g(21);
    struct Shape {
        Index b, m1, n;
        double density;
    };
    const Shape shapes[] = {{2, 3, 4, 0.5}, {1, 40, 5, 0.6}, {30, 1, 3, 0.4}, {0, 3, 4, 0.5}, {5, 4, 0, 0.5},
                            {6, 6, 5, 0.0}, {20, 25, 6, 0.3}, {3, 200, 2, 1.0}};
    for (const Shape &s : shapes)
        for (bool sparse : {false, true})
            for (double xdensity : {0.0, 0.5, 1.0})
                for (Index xcols : {1, 2}) {
                    SCOPED_TRACE(::testing::Message() << "b " << s.b << " M1 " << s.m1 << " N " << s.n << " sparse "
                                                      << sparse << " x density " << xdensity << " x columns "
                                                      << xcols);
                    Csc J = randomsparse(g, s.b * s.m1, s.n, s.density);
                    Vector v = randomvector(g, sparse, s.m1, xcols, xdensity);
                    Csc want = reference(J, v, s.b);
                    testhost::Outcome o = run("jac_matvec", {testhost::sparse(J), v.array});
                    ASSERT_TRUE(o.returned);
                    EXPECT_TRUE(samematrix(o.out, want));
                    EXPECT_EQ(o.out.nzmax, want.ir.empty() ? J.jc[s.n] : want.ir.size());
                }
}

// Rows that arrive in descending order and interleave across the blocks of x
// are inserted at the front and middle of their column.
TEST(MatVec, InsertsRowsThatArriveOutOfOrder)
{
    const Index b = 50, m1 = 8;
    Csc J;
    J.m = b * m1;
    J.n = 1;
    J.jc = {0};
    for (Index k = 0; k < m1; k++)
        for (Index r = 0; r < b; r += 1 + k % 3) {
            J.ir.push_back(k * b + (b - 1 - r));  // descending within each block
            J.pr.push_back(1.0 + static_cast<double>(k * b + r) / 7.0);
        }
    J.jc.push_back(J.ir.size());
    std::mt19937_64 g(5);
    Vector v = randomvector(g, false, m1, 1, 1.0);
    Csc want = reference(J, v, b);
    testhost::Outcome o = run("jac_matvec", {testhost::sparse(J), v.array});
    EXPECT_TRUE(samematrix(o.out, want));
    // A long column in which every block of x weights every row: sorted with
    // scratch from the host allocator, which is released again.
    Csc L = randomsparse(g, 3000 * 4, 2, 0.9);
    Vector w = randomvector(g, true, 4, 1, 1.0);
    want = reference(L, w, 3000);
    o = run("jac_matvec", {testhost::sparse(L), w.array});
    EXPECT_TRUE(samematrix(o.out, want));
    EXPECT_NE(std::find(o.calls.begin(), o.calls.end(), "mxMalloc " + std::to_string(L.jc[1] * 8)), o.calls.end());
}

// A column that stores every row of a J with far more rows than b: its keys
// (row, block of x) span J's rows, not b, so a long column sorts them by
// radix in as many digits as J's row count needs (m1 past 1024 takes two).
// Shorter ones take keysort; a sparse x storing every other block halves them.
TEST(MatVec, AColumnStoringEveryRowOfATallJ)
{
    std::mt19937_64 g(23);
    const Index b = 2;
    for (Index m1 : {600, 1100, 3000})
        for (bool sparse : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "m1 " << m1 << (sparse ? " sparse x" : " dense x"));
            std::vector<std::pair<Index, double>> col;
            for (Index r = 0; r < b * m1; r++) col.push_back({r, randomvalue(g)});
            Csc J = fromcolumns(b * m1, {col, {}, col});
            Vector v = randomvector(g, sparse, m1, 1, 0.5);
            Csc want = reference(J, v, b);
            testhost::Outcome o = run("jac_matvec", {testhost::sparse(J), v.array});
            EXPECT_TRUE(samematrix(o.out, want));
        }
}

// Columns of up to 8 entries are weighed and ranked by loops of fixed length,
// one length each; longer ones are sorted. Every length from 0 to 12.
TEST(MatVec, ColumnsOfEveryShortLength)
{
    std::mt19937_64 g(22);
    const Index b = 3, m1 = 5;
    std::vector<std::vector<std::pair<Index, double>>> cols;
    for (Index q = 0; q <= 12; q++) {
        std::vector<Index> rows(b * m1);
        for (Index r = 0; r < b * m1; r++) rows[r] = r;
        std::shuffle(rows.begin(), rows.end(), g);
        rows.resize(q);
        std::sort(rows.begin(), rows.end());
        std::vector<std::pair<Index, double>> col;
        for (Index r : rows) col.push_back({r, randomvalue(g)});
        cols.push_back(col);
    }
    Csc J = fromcolumns(b * m1, cols);
    for (bool sparse : {false, true}) {
        SCOPED_TRACE(sparse ? "sparse x" : "dense x");
        Vector v = randomvector(g, sparse, m1, 1, 0.6);
        Csc want = reference(J, v, b);
        testhost::Outcome o = run("jac_matvec", {testhost::sparse(J), v.array});
        EXPECT_TRUE(samematrix(o.out, want));
    }
}

// Columns whose rows ascend as a host's do: within one block of x (a banded
// J's, weighed in one pass), across two or three blocks whose output rows
// meet (a stencil's, merged run after run), across more (sorted), and rows
// that descend within one block; every shape against the sums in J's order,
// for a dense x and a sparse one that leaves blocks out.
TEST(MatVec, BandedAndStencilColumns)
{
    std::mt19937_64 g(24);
    const Index b = 12, m1 = 6;
    std::vector<std::vector<Index>> shapes = {
        {0, 1, 2},                        // one block
        {3, 4, 5, 6, 7, 8, 9, 10, 11},    // one block, to its last row
        {10, 11, 12, 13},                 // two blocks, no row meeting
        {1, 13, 25, 2, 14, 26},           // rows in three blocks, in block order below
        {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23, 24},  // two blocks, rows meeting
        {3, 4, 5, 15, 16, 17, 27, 28, 29},                   // a 9-point stencil: three runs on one set of rows
        {2, 13, 14, 15, 16, 17, 18, 26, 27, 28},             // a 7-point one: a run between two short ones
        {0, 5, 13, 14, 26, 27, 28, 29, 30, 39, 40, 41, 50},  // five runs
        {9, 8, 7, 6, 5, 4, 3, 2, 1},                         // one block, descending
        {40, 39, 38, 37, 36, 35, 34, 33, 32, 31},            // one block past the first, descending
        {4, 2, 3, 7},                                        // one block, rows out of order between its ends
        {1, 2, 3, 13, 12, 14, 25, 26, 27},                   // three blocks, rows out of order in one
    };
    std::vector<std::vector<std::pair<Index, double>>> cols;
    for (std::vector<Index> &rows : shapes) {
        if (rows == shapes[3]) std::sort(rows.begin(), rows.end());
        std::vector<std::pair<Index, double>> col;
        for (Index r : rows) col.push_back({r, randomvalue(g)});
        cols.push_back(col);
    }
    Csc J = fromcolumns(b * m1, cols);
    for (bool sparse : {false, true})
        for (int draw = 0; draw < 4; draw++) {
            SCOPED_TRACE(::testing::Message() << (sparse ? "sparse x" : "dense x") << ", draw " << draw);
            Vector v = randomvector(g, sparse, m1, 1, 0.6);
            Csc want = reference(J, v, b);
            testhost::Outcome o = run("jac_matvec", {testhost::sparse(J), v.array});
            EXPECT_TRUE(samematrix(o.out, want));
        }
}

TEST(MatVec, RefusesALogicalVectorBeforeCreatingAnything)
{
    for (bool sparse : {false, true}) {
        SCOPED_TRACE(sparse ? "sparse" : "dense");
        mxArray *x = sparse ? testhost::sparselogical(3, 1, {0, 1}, {1}, {1}) : testhost::denselogical(3, 1, {1, 0, 1});
        testhost::Outcome o = run("jac_matvec", {testhost::sparse(example()), x});
        EXPECT_FALSE(o.returned);
        EXPECT_EQ(o.message, indicator);
        EXPECT_EQ(o.identifier, "");
        EXPECT_EQ(effects(o), (std::vector<std::string>{std::string("mxCreateString ") + indicator,
                                                        "mexCallMATLABWithObject 0 1 error"}));
    }
}

}  // namespace
