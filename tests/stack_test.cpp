#include "kernels/stackparts.h"
#include "testutil.h"

namespace {

// The parts stacked round by round, read off one entry at a time: part i's
// row o * b[i] + w goes to row o * B + (b[0] + ... + b[i-1]) + w.
Csc reference(const std::vector<Index> &b, const std::vector<const Csc *> &parts, Index rounds, Index n)
{
    Index B = 0;
    for (Index length : b) B += length;
    Csc c;
    c.m = rounds * B;
    c.n = n;
    c.jc.push_back(0);
    for (Index j = 0; j < n; j++) {
        for (Index o = 0; o < rounds; o++)
            for (Index i = 0, off = 0; i < parts.size(); off += b[i], i++)
                if (parts[i])
                    for (Index e = parts[i]->jc[j]; e < parts[i]->jc[j + 1]; e++)
                        if (parts[i]->ir[e] / b[i] == o) {
                            c.ir.push_back(o * B + off + parts[i]->ir[e] % b[i]);
                            c.pr.push_back(parts[i]->pr[e]);
                        }
        c.jc.push_back(c.ir.size());
    }
    return c;
}

struct Stack {
    std::vector<Index> b;
    std::vector<Csc> parts;  // an empty one (m of ~0) is a constant part
    Index rounds, n;
};

const Index constant = ~Index(0);

testhost::Outcome runstack(const Stack &s)
{
    std::vector<double> lengths(s.b.begin(), s.b.end());
    std::vector<mxArray *> in{testhost::dense(1, lengths.size(), lengths)};
    for (const Csc &p : s.parts) in.push_back(p.m == constant ? testhost::dense(0, 0, {}) : testhost::sparse(p));
    return run("jac_stack", in);
}

Csc wanted(const Stack &s)
{
    std::vector<const Csc *> parts;
    for (const Csc &p : s.parts) parts.push_back(p.m == constant ? nullptr : &p);
    return reference(s.b, parts, s.rounds, s.n);
}

Stack randomstack(std::mt19937_64 &g, Index k, Index rounds, Index n, double density, bool constants = true)
{
    Stack s{{}, {}, rounds, n};
    for (Index i = 0; i < k; i++) {
        s.b.push_back(i == 0 ? 1 + g() % 3 : g() % 4);
        if (constants && i && g() % 4 == 0) {
            Csc none;
            none.m = constant;
            s.parts.push_back(none);
        } else {
            s.parts.push_back(randomsparse(g, rounds * s.b.back(), n, density));
        }
    }
    return s;
}

// The output is made at its count and filled: no growth, no trim. Parts
// past those listed on the stack take one block for their list; columns
// sorted past stackmerge entries take the sort's scratch, all given back.
TEST(Stack, IsMadeAtItsCountAndTakesScratchOnlyForManyParts)
{
    std::mt19937_64 g(5);
    for (Index k : {Index(1), Index(2), stackedparts, stackedparts + 1}) {
        SCOPED_TRACE(k);
        Stack s = randomstack(g, k, 7, 5, 0.4, false);
        testhost::Outcome o = runstack(s);
        ASSERT_TRUE(o.returned) << o.message;
        Csc want = wanted(s);
        EXPECT_TRUE(samematrix(o.out, want));
        std::vector<std::string> effectswant = {"mxCreateSparse_730 " + std::to_string(want.m) + " 5 " +
                                                std::to_string(want.ir.size()) + " 0"};
        if (k > stackedparts) effectswant.insert(effectswant.end(), {"mxMalloc " + std::to_string(k * sizeof(StackPart)), "mxFree"});
        EXPECT_EQ(effects(o), effectswant);
    }
    // More parts than cursors, a column of more than stackmerge entries
    // shared by all: sorted through scratch, given back.
    Index k = stackcursors + 1, rounds = stackmerge / stackcursors + 1;
    Stack s{std::vector<Index>(k, 1), {}, rounds, 1};
    for (Index i = 0; i < k; i++) s.parts.push_back(randomsparse(g, rounds, 1, 1.0));
    testhost::Outcome o = runstack(s);
    ASSERT_TRUE(o.returned) << o.message;
    EXPECT_TRUE(samematrix(o.out, wanted(s)));
    std::vector<std::string> e = effects(o);
    ASSERT_GE(e.size(), 4u);
    EXPECT_EQ(e[1], "mxMalloc " + std::to_string(k * sizeof(StackPart)));
    EXPECT_EQ(std::count_if(e.begin(), e.end(), [](const std::string &c) { return c.rfind("mxMalloc", 0) == 0; }),
              std::count(e.begin(), e.end(), std::string("mxFree")));
    EXPECT_GT(std::count(e.begin(), e.end(), std::string("mxFree")), 1);
    EXPECT_EQ(std::count_if(e.begin(), e.end(), [](const std::string &c) { return c.rfind("mxRealloc", 0) == 0; }), 0);
}

// Every way a column is filled, on random parts with every kind of value:
// one round, one part holding the column, merged by round through cursors,
// placed and sorted past stackcursors parts, long and short; constant parts
// and parts of no rows among them.
TEST(Stack, MatchesThePartsPlacedOneByOneBitForBit)
{
    std::mt19937_64 g(17);
    const Index shapes[][4] = {{1, 1, 4, 10}, {3, 1, 6, 10}, {3, 9, 6, 40}, {5, 30, 4, 10}, {1, 300, 3, 5},
                               {stackcursors + 4, 12, 5, 10}, {stackcursors + 4, 200, 2, 10}, {2, 0, 3, 10}};
    for (const auto &shape : shapes) {  // parts, rounds, columns, density in tenths
        SCOPED_TRACE(::testing::Message() << shape[0] << " parts, " << shape[1] << " rounds");
        Stack s = randomstack(g, shape[0], shape[1], shape[2], shape[3] / 10.0);
        testhost::Outcome o = runstack(s);
        ASSERT_TRUE(o.returned) << o.message;
        EXPECT_TRUE(samematrix(o.out, wanted(s)));
        EXPECT_EQ(o.out.nzmax, o.out.ir.size());
    }
}

}  // namespace
