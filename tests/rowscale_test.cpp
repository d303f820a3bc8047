#include <algorithm>

#include "kernels/kernels.h"
#include "testutil.h"

namespace {

enum class VKind { DenseDouble, DenseLogical, SparseDouble, SparseLogical };

// A constant vector v as the host passes it, with what each of its rows means
// for the product: whether it takes part, and its factor.
struct Vector {
    mxArray *array;
    std::vector<bool> present;
    std::vector<double> factor;
};

Vector randomvector(std::mt19937_64 &g, VKind kind, Index m0, Index ncols)
{
    Vector v{nullptr, std::vector<bool>(m0, false), std::vector<double>(m0, 0.0)};
    std::bernoulli_distribution coin(0.5);
    Index total = m0 * ncols;
    if (kind == VKind::DenseDouble || kind == VKind::DenseLogical) {
        std::vector<double> x(total);
        std::vector<unsigned char> b(total);
        for (Index k = 0; k < total; k++) {
            x[k] = randomvalue(g);
            b[k] = coin(g);
        }
        for (Index r = 0; r < m0; r++) {
            bool logical = kind == VKind::DenseLogical;
            v.present[r] = logical ? b[r] != 0 : !(x[r] == 0.0);
            v.factor[r] = logical ? b[r] : x[r];
        }
        v.array = kind == VKind::DenseLogical ? testhost::denselogical(m0, ncols, b) : testhost::dense(m0, ncols, x);
        return v;
    }
    Csc s = randomsparse(g, m0, ncols, 0.4);  // stored zeros included
    std::vector<unsigned char> b(s.pr.size());
    for (auto &e : b) e = coin(g) || coin(g);  // mostly true; a stored false still takes part
    for (Index p = s.jc[0]; p < s.jc[ncols ? 1 : 0]; p++) {
        v.present[s.ir[p]] = true;
        v.factor[s.ir[p]] = kind == VKind::SparseLogical ? b[p] : s.pr[p];
    }
    v.array = kind == VKind::SparseLogical ? testhost::sparselogical(m0, ncols, s.jc, s.ir, b) : testhost::sparse(s);
    return v;
}

// The product computed on the dense picture of J: entry (r, i) exists where
// v(r) takes part and J stores (r, i), or (0, i) when J has one row.
Csc reference(const Vector &v, const Csc &J)
{
    Csc c;
    c.m = v.present.size();
    c.n = J.n;
    c.jc.push_back(0);
    for (Index i = 0; i < J.n; i++) {
        std::vector<bool> stored(J.m, false);
        std::vector<double> value(J.m, 0.0);
        for (Index p = J.jc[i]; p < J.jc[i + 1]; p++) {
            stored[J.ir[p]] = true;
            value[J.ir[p]] = J.pr[p];
        }
        for (Index r = 0; r < c.m; r++) {
            Index row = J.m == 1 ? 0 : r;
            if (!v.present[r] || !stored[row]) continue;
            c.ir.push_back(r);
            c.pr.push_back(v.factor[r] * value[row]);
        }
        c.jc.push_back(c.ir.size());
    }
    return c;
}

TEST(RowScale, MatchesTheDenseProductBitForBit)
{
    std::mt19937_64 g(7);
    const VKind kinds[] = {VKind::DenseDouble, VKind::DenseLogical, VKind::SparseDouble, VKind::SparseLogical};
    const Index rows[] = {1, 2, 5, 17, 60, 300};
    const Index cols[] = {0, 1, 4, 25};
    const double densities[] = {0.0, 0.005, 0.15, 0.6, 1.0};  // a sparse v is searched when J is this sparse
    for (VKind kind : kinds)
        for (bool broadcast : {false, true})
            for (Index m0 : rows)
                for (Index n : cols)
                    for (double density : densities)
                        for (Index vcols : {1, 3}) {
                            SCOPED_TRACE(::testing::Message() << "kind " << int(kind) << " broadcast " << broadcast
                                                              << " M0 " << m0 << " N " << n << " density "
                                                              << density << " v columns " << vcols);
                            Vector v = randomvector(g, kind, m0, vcols);
                            Csc J = randomsparse(g, broadcast ? 1 : m0, n, density);
                            Csc want = reference(v, J);
                            Index nnz = J.jc[n];
                            testhost::Outcome o = run("jac_rowscale", {v.array, testhost::sparse(J)});
                            ASSERT_TRUE(o.returned);
                            EXPECT_TRUE(samematrix(o.out, want));
                            Index count = want.ir.size();
                            Index present = std::count(v.present.begin(), v.present.end(), true);
                            Index created = J.m == 1 ? present * nnz : nnz;  // one row: broadcast
                            EXPECT_EQ(o.out.nzmax, count ? count : created);
                        }
}

// Row-wise mode with a sparse v walks the two row lists together: rows that
// only one of them holds, at either end, give nothing.
TEST(RowScale, SparseVectorMergesWithEachColumn)
{
    Csc J = fromcolumns(6, {{{0, 1.0}, {2, 2.0}, {5, 3.0}}, {{1, 4.0}, {3, 5.0}}, {}, {{4, 6.0}, {5, 7.0}}});
    mxArray *v = testhost::sparse(6, 1, {0, 3}, {2, 3, 5}, {10.0, 0.0, -1.0});
    testhost::Outcome o = run("jac_rowscale", {v, testhost::sparse(J)});
    EXPECT_TRUE(samematrix(o.out, fromcolumns(6, {{{2, 20.0}, {5, -3.0}}, {{3, 0.0}}, {}, {{5, -7.0}}})));
    EXPECT_EQ(o.out.nzmax, 4u);
}

TEST(RowScale, SpecialValuesFollowIeeeProducts)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // NaN in v takes part, -0.0 and +0.0 do not; a stored zero of J gives a signed zero.
    Csc J = fromcolumns(4, {{{0, 2.0}, {1, 3.0}, {2, 0.0}, {3, -5.0}}});
    testhost::Outcome o = run("jac_rowscale", {testhost::dense(4, 1, {nan, -0.0, -1.0, 0.0}), testhost::sparse(J)});
    EXPECT_TRUE(samematrix(o.out, fromcolumns(4, {{{0, nan}, {2, -0.0}}})));
    // A stored zero of a sparse v times an infinity is NaN, and still stored.
    Csc K = fromcolumns(2, {{{0, inf}, {1, -2.0}}});
    o = run("jac_rowscale", {testhost::sparse(2, 1, {0, 2}, {0, 1}, {0.0, 0.0}), testhost::sparse(K)});
    EXPECT_TRUE(samematrix(o.out, fromcolumns(2, {{{0, nan}, {1, -0.0}}})));
    // A true logical element passes J's value through exactly.
    Csc L = fromcolumns(1, {{{0, -0.0}}, {{0, nan}}});
    o = run("jac_rowscale", {testhost::denselogical(3, 1, {1, 0, 1}), testhost::sparse(L)});
    EXPECT_TRUE(samematrix(o.out, fromcolumns(3, {{{0, -0.0}, {2, -0.0}}, {{0, nan}, {2, nan}}})));
}

TEST(RowScale, OutputWithoutEntriesKeepsItsCreatedCapacity)
{
    struct Case {
        const char *what;
        Index m0, m1, n, nnz;
        Index created;
    };
    const Case cases[] = {
        {"no columns", 3, 3, 0, 0, 0},
        {"J without entries", 3, 3, 4, 0, 0},
        {"no present element, row-wise", 3, 3, 2, 2, 2},
        {"no present element, broadcast", 3, 1, 2, 2, 0},
        {"broadcast into no rows", 0, 1, 2, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Index> jc(c.n + 1, 0), ir;
        std::vector<double> pr;
        for (Index j = 0; j < c.nnz; j++) {  // one entry in each of the first nnz columns
            ir.push_back(0);
            pr.push_back(1.0);
            for (Index k = j + 1; k <= c.n; k++) jc[k]++;
        }
        testhost::Outcome o = run("jac_rowscale", {testhost::dense(c.m0, 1, std::vector<double>(c.m0, 0.0)),
                                                   testhost::sparse(c.m1, c.n, jc, ir, pr)});
        EXPECT_EQ(o.out.m, c.m0);
        EXPECT_EQ(o.out.nzmax, c.created);
        EXPECT_EQ(o.out.jc, std::vector<Index>(c.n + 1, 0));
        EXPECT_EQ(effects(o).size(), 1u);  // the creation; shrinktofit calls nothing
    }
}

// A broadcast output is created with room for the present elements of v
// times the entries of J's row, whatever v's length: a v of 2^40 rows that
// holds one element asks for as much as a v of one row.
TEST(RowScale, BroadcastCapacityCountsOnlyPresentElements)
{
    const Index huge = Index(1) << 40;
    Csc J = fromcolumns(1, {{{0, 2.0}}, {}, {{0, -1.0}}});
    testhost::Outcome o = run("jac_rowscale", {testhost::sparse(huge, 1, {0, 1}, {7}, {3.0}), testhost::sparse(J)});
    EXPECT_EQ(effects(o).front(), "mxCreateSparse_730 1099511627776 3 2 0");
    Csc want = fromcolumns(huge, {{{7, 6.0}}, {}, {{7, -3.0}}});
    EXPECT_TRUE(samematrix(o.out, want));
    // Dense: NaN counts as present, signed zeros do not.
    o = run("jac_rowscale", {testhost::dense(5, 1, {0.0, std::nan(""), -0.0, 4.0, 0.0}), testhost::sparse(J)});
    EXPECT_EQ(effects(o).front(), "mxCreateSparse_730 5 3 4 0");
    o = run("jac_rowscale", {testhost::denselogical(4, 1, {0, 1, 0, 0}), testhost::sparse(J)});
    EXPECT_EQ(effects(o).front(), "mxCreateSparse_730 4 3 2 0");
}

// A sparse v is looked up through a position map of its rows when J has at
// least one entry for every mapevery rows of v, and searched otherwise: the
// same result either way, the map showing as scratch.
TEST(RowScale, SparseVectorIsMappedFromOneEntryInMapEveryRows)
{
    std::mt19937_64 g(8);
    const Index m0 = 10 * mapevery;
    Csc v = randomsparse(g, m0, 1, 0.3);
    for (Index nnz : {m0 / mapevery - 1, m0 / mapevery}) {
        SCOPED_TRACE(::testing::Message() << nnz << " entries of J");
        Csc J = fromcolumns(m0, {{}});
        for (Index k = 0; k < nnz; k++) {
            J.ir.push_back(k * mapevery + 3);
            J.pr.push_back(1.0 + static_cast<double>(k));
        }
        J.jc = {0, nnz};
        Csc want = fromcolumns(m0, {{}});
        for (Index p = 0; p < nnz; p++)
            for (Index s = 0; s < v.jc[1]; s++)
                if (v.ir[s] == J.ir[p]) {
                    want.ir.push_back(J.ir[p]);
                    want.pr.push_back(v.pr[s] * J.pr[p]);
                }
        want.jc = {0, want.ir.size()};
        testhost::Outcome o = run("jac_rowscale", {testhost::sparse(v), testhost::sparse(J)});
        EXPECT_TRUE(samematrix(o.out, want));
        bool mapped = std::count(o.calls.begin(), o.calls.end(), "mxMalloc " + std::to_string(m0 * 8)) == 1;
        EXPECT_EQ(mapped, nnz == m0 / mapevery);
    }
}

// A mapped sparse v that stores the one NaN whose bits mark a row it does
// not store in a map of its values still meets J at that row.
TEST(RowScale, MappedVectorThatStoresTheMarkOfAnAbsentRow)
{
    const uint64_t allset = ~uint64_t(0);
    double mark;
    std::memcpy(&mark, &allset, sizeof mark);
    const Index m0 = 2 * mapevery;
    Csc J = fromcolumns(m0, {{{1, 3.0}, {5, 4.0}}});  // m0 / mapevery entries: mapped
    mxArray *v = testhost::sparse(m0, 1, {0, 3}, {1, 5, 7}, {mark, 2.0, 1.0});
    testhost::Outcome o = run("jac_rowscale", {v, testhost::sparse(J)});
    EXPECT_TRUE(samematrix(o.out, fromcolumns(m0, {{{1, mark * 3.0}, {5, 8.0}}})));
    EXPECT_EQ(std::count(o.calls.begin(), o.calls.end(), "mxMalloc " + std::to_string(m0 * 8)), 1);
}

// A v (or the map of a sparse one, 8 bytes a row) of more than prefetchfrom
// bytes is fetched ahead of its reads: the same products as a shorter one.
TEST(RowScale, VectorsPastTheFetchAheadSizeScaleAlike)
{
    std::mt19937_64 g(31);
    const Index past = prefetchfrom / sizeof(double) + 1;
    const struct {
        VKind kind;
        Index m0;
    } cases[] = {{VKind::DenseDouble, past}, {VKind::DenseLogical, prefetchfrom + 1}, {VKind::SparseDouble, past},
                 {VKind::SparseLogical, past}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " M0 " << c.m0);
        Vector v = randomvector(g, c.kind, c.m0, 1);
        Csc J = randomsparse(g, c.m0, 3, 2.0 / mapevery);  // enough entries that a sparse v is mapped
        testhost::Outcome o = run("jac_rowscale", {v.array, testhost::sparse(J)});
        ASSERT_TRUE(o.returned);
        EXPECT_TRUE(samematrix(o.out, reference(v, J)));
        bool sparse = c.kind == VKind::SparseDouble || c.kind == VKind::SparseLogical;
        EXPECT_EQ(std::count(o.calls.begin(), o.calls.end(), "mxMalloc " + std::to_string(c.m0 * 8)), sparse ? 1 : 0);
    }
}

TEST(RowScale, HostCallsWithEffects)
{
    // Broadcast with a dense double v; the count equals the capacity and is still trimmed.
    testhost::Outcome o = run("jac_rowscale", {testhost::dense(2, 1, {1.0, 2.0}), testhost::sparse(1, 1, {0, 1}, {0}, {3.0})});
    EXPECT_EQ(effects(o), (std::vector<std::string>{"mxCreateSparse_730 2 1 2 0", "mxRealloc 16", "mxSetIr_730 out",
                                                    "mxRealloc 16", "mxSetPr out", "mxSetNzmax_730 out 2"}));
    // Row-wise with a sparse logical v, looked up through a position map; nlhs = 0
    // still gets the output, a third input is ignored.
    testhost::Options none;
    none.nlhs = 0;
    o = run("jac_rowscale",
            {testhost::sparselogical(2, 1, {0, 1}, {1}, {1}), testhost::sparse(2, 1, {0, 2}, {0, 1}, {3.0, 4.0}),
             testhost::scalar(1.0)},
            none);
    EXPECT_TRUE(samematrix(o.out, fromcolumns(2, {{{1, 4.0}}})));
    EXPECT_EQ(effects(o), (std::vector<std::string>{"mxCreateSparse_730 2 1 2 0", "mxMalloc 16", "mxFree",
                                                    "mxRealloc 8", "mxSetIr_730 out", "mxRealloc 8", "mxSetPr out",
                                                    "mxSetNzmax_730 out 1"}));
}

}  // namespace
