// The arithmetic and sorting helpers of the kernels, on plain values.
#include <gtest/gtest.h>

#include <setjmp.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "kernels/blockproduct.h"
#include "kernels/column.h"
#include "kernels/divider.h"
#include "kernels/kernels.h"
#include "kernels/lmatmul/plan.h"

extern size_t randdraws();

namespace {

// The helpers that stand in for compiler builtins (their standard fallbacks
// in the JAC_PORTABLE build), against 128-bit arithmetic.
TEST(Portable, HelpersAgreeWithWideArithmetic)
{
    __extension__ typedef unsigned __int128 Wide;
    std::mt19937_64 g(13);
    std::vector<Index> values = {0, 1, 2, 3, 0xFFFFFFFFull, 1ull << 32, 1ull << 63, ~0ull, ~0ull - 1};
    for (int k = 0; k < 100; k++) values.push_back(g() >> (g() % 64));
    for (Index a : values) {
        EXPECT_EQ(bitlength(a), a ? 64u - static_cast<unsigned>(__builtin_clzll(a)) : 0u) << a;
        for (Index b : values) {
            Wide product = static_cast<Wide>(a) * b;
            Index p = 0, sum = 0;
            EXPECT_EQ(mulhigh(a, b), static_cast<Index>(product >> 64)) << a << " " << b;
            EXPECT_EQ(multiplywraps(a, b, &p), (product >> 64) != 0) << a << " " << b;
            EXPECT_EQ(p, a * b);
            EXPECT_EQ(addwraps(a, b, &sum), a + b < a);
            EXPECT_EQ(sum, a + b);
            if (a < b) {
                EXPECT_EQ(divhigh(a, b), static_cast<Index>((static_cast<Wide>(a) << 64) / b)) << a << " " << b;
            }
        }
    }
}

TEST(Divider, IsExactForEveryDividendAndDivisor)
{
    std::mt19937_64 g(12);
    std::vector<Index> divisors = {1, 2, 3, 5, 7, 10, 1000, 1u << 31, (1ull << 32) + 1, 1ull << 63, (1ull << 63) + 1,
                                   ~0ull, ~0ull - 1};
    for (int k = 0; k < 200; k++) divisors.push_back(g() >> (g() % 64));
    for (Index d : divisors) {
        if (d == 0) continue;
        Divider v = makedivider(d);
        std::vector<Index> dividends = {0, 1, d - 1, d, d + 1, 2 * d, ~0ull, ~0ull - 1, ~0ull / d * d, ~0ull / d * d - 1};
        for (int k = 0; k < 300; k++) dividends.push_back(g() >> (g() % 64));
        for (Index n : dividends) ASSERT_EQ(quotient(v, n), n / d) << n << " / " << d;
    }
}

// The narrow divider, for dividends below narrowdividend and divisors from 2
// up to it, where it stands in for the general one.
TEST(Divider, NarrowIsExactBelowItsBound)
{
    std::mt19937_64 g(14);
    const Index top = narrowdividend;
    std::vector<Index> divisors = {2, 3, 5, 7, 10, 1000, 65535, 65536, 65537, top / 2 - 1, top / 2, top / 2 + 1,
                                   top - 3, top - 1, top};
    for (int k = 0; k < 200; k++) divisors.push_back(2 + g() % (top - 1));
    for (Index d : divisors) {
        NarrowDivider v = makenarrowdivider(d);
        std::vector<Index> dividends = {0, 1, d - 1, d, d + 1, 2 * d - 1, top - 1, top - 2, (top - 1) / d * d,
                                        (top - 1) / d * d - 1};
        for (int k = 0; k < 300; k++) dividends.push_back((g() >> (g() % 64)) % top);
        for (Index n : dividends) {
            if (n >= top) continue;
            ASSERT_EQ(narrowquotient(v, n), n / d) << n << " / " << d;
        }
    }
}

TEST(KeySort, SortsAnyKeysWithoutDrawing)
{
    std::mt19937_64 g(13);
    size_t before = randdraws();
    for (size_t n : {0, 1, 2, 17, 18, 19, 100, 5000, 100000})
        for (int pattern = 0; pattern < 5; pattern++) {
            SCOPED_TRACE(::testing::Message() << "n " << n << " pattern " << pattern);
            std::vector<Index> key(n);
            std::vector<double> value(n);
            for (size_t i = 0; i < n; i++) {
                key[i] = pattern == 0 ? i : pattern == 1 ? n - i : pattern == 2 ? g() : pattern == 3 ? g() % 3 : 7;
                value[i] = static_cast<double>(key[i]) * 0.5;  // a value its key determines
            }
            keysort(key.data(), value.data(), n);
            ASSERT_TRUE(std::is_sorted(key.begin(), key.end()));
            for (size_t i = 0; i < n; i++) ASSERT_EQ(value[i], static_cast<double>(key[i]) * 0.5);
        }
    EXPECT_EQ(randdraws(), before);
}

}  // namespace

#include "tests/plainmemory.h"

namespace {

// The kernels run on plain arrays with memory of the test's own: the first
// worked example of the constant-matrix product grows once in column 0, from
// a capacity of 2 to its 3 products, where the rule alone would give
// (2 + 1) * (1 + 1) / 1 = 6.
TEST(KernelMemory, LMatMulGrowsThroughTheMemoryItIsGiven)
{
    Index ajc[] = {0, 3}, air[] = {0, 1, 2}, jjc[] = {0, 1}, jir[] = {0};
    double apr[] = {1.0, 2.0, 3.0}, jpr[] = {5.0};
    CscMatrix A = {3, 1, 3, ajc, air, apr}, J = {1, 1, 1, jjc, jir, jpr};
    Index cjc[2];
    CscMatrix C = {3, 1, 2, cjc, static_cast<Index *>(std::malloc(16)), static_cast<double *>(std::malloc(16))};
    PlainMemory record;
    lmatmuljac(A, J, 1, C, plainmemory(record), onethread);
    EXPECT_EQ(std::vector<Index>(cjc, cjc + 2), (std::vector<Index>{0, 3}));
    EXPECT_EQ(record.grown, std::vector<Index>{3});
    EXPECT_EQ(C.nzmax, 3u);
    EXPECT_EQ(std::vector<Index>(C.ir, C.ir + 3), (std::vector<Index>{0, 1, 2}));
    EXPECT_EQ(std::vector<double>(C.pr, C.pr + 3), (std::vector<double>{5.0, 10.0, 15.0}));
    std::free(C.ir);
    std::free(C.pr);
}

// A sparse matrix of the test's own, built column by column.
struct Plain {
    Index m = 0;
    std::vector<Index> jc{0}, ir;
    std::vector<double> pr;
    void add(Index row, double v)
    {
        ir.push_back(row);
        pr.push_back(v);
    }
    void endcolumn() { jc.push_back(ir.size()); }
    CscMatrix view() { return CscMatrix{m, jc.size() - 1, ir.size(), jc.data(), ir.data(), pr.data()}; }
};

Plain rowsof(Index m)
{
    Plain a;
    a.m = m;
    return a;
}

// A column of A with rows 0 to rows - 1, the value of row r being r + 1.
Plain onecolumn(Index rows)
{
    Plain a = rowsof(rows);
    for (Index r = 0; r < rows; r++) a.add(r, static_cast<double>(r + 1));
    a.endcolumn();
    return a;
}

// lmatmuljac on a fresh output of capacity nnz(J) + 1, as the plug-in makes it.
struct Grown {
    std::vector<Index> grown, jc, ir;
    std::vector<double> pr;
};

Grown lmatmulplain(CscMatrix A, CscMatrix J)
{
    Index nx = J.m / A.n, cap = J.jc[J.n] + 1;
    std::vector<Index> cjc(J.n + 1);
    CscMatrix C = {nx * A.m, J.n, cap, cjc.data(), static_cast<Index *>(std::malloc(cap * sizeof(Index))),
                   static_cast<double *>(std::malloc(cap * sizeof(double)))};
    PlainMemory record;
    lmatmuljac(A, J, nx, C, plainmemory(record), onethread);
    Grown g{record.grown, cjc, std::vector<Index>(C.ir, C.ir + cjc[J.n]), std::vector<double>(C.pr, C.pr + cjc[J.n])};
    EXPECT_EQ(record.taken, record.given);
    std::free(C.ir);
    std::free(C.pr);
    return g;
}

// The block products at one thread take the spans of J's columns (8 bytes a
// column and one), and the accumulator (a sum and a bit for each output row,
// as linedbytes lays them out for one thread) only where some column sums:
// not for J of one entry a column (the identity's), nor for columns of two
// entries among too many output rows for summing to pay; each grows the
// output once, to its products.
TEST(KernelMemory, BlockProductsTakeTheAccumulatorOnlyWhereAColumnSums)
{
    Plain A = rowsof(4);  // tridiagonal, 4 by 4
    for (Index k = 0; k < 4; k++) {
        for (Index r = k ? k - 1 : 0; r <= k + 1 && r < 4; r++) A.add(r, static_cast<double>(r + k + 1));
        A.endcolumn();
    }
    struct Case {
        const char *what;
        Index q, n;      // X of 4 by q; J of n columns
        Index entries;   // of each column of J, in one block of X's rows
        bool sums;
    };
    const Case cases[] = {{"one entry a column", 3, 12, 1, false},
                          {"two entries a column among 12 rows", 3, 5, 2, true},
                          {"two entries a column among 480 rows", 120, 5, 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Plain J = rowsof(4 * c.q);
        for (Index i = 0; i < c.n; i++) {
            for (Index e = 0; e < c.entries; e++) J.add((i * 4 + e) % (4 * c.q), 1.0 + e);
            J.endcolumn();
        }
        Index rows = 4 * c.q, products = 0;
        for (Index w : J.ir) products += A.jc[w % 4 + 1] - A.jc[w % 4];
        std::vector<Index> cjc(c.n + 1);
        CscMatrix C = {rows, c.n, 1, cjc.data(), static_cast<Index *>(std::malloc(8)),
                       static_cast<double *>(std::malloc(8))};
        PlainMemory record;
        ASSERT_TRUE(matmuljac(A.view(), J.view(), C, plainmemory(record), onethread));
        size_t spanbytes = (c.n + 1) * sizeof(Index), sumbytes, bitbytes;
        ASSERT_TRUE(linedbytes(rows, 1, sumbytes) && linedbytes(bitmapwords(rows), 1, bitbytes));
        std::vector<size_t> want = {spanbytes};
        if (c.sums) want = {spanbytes, sumbytes, bitbytes};
        EXPECT_EQ(record.sizes, want);
        EXPECT_EQ(record.taken, record.given);
        EXPECT_EQ(record.grown, std::vector<Index>{products});
        std::free(C.ir);
        std::free(C.pr);
    }
}

// The growth rule extrapolates from the columns begun, (cap + 1) * (NJ + 1) /
// (i + 1), but never asks for more than the call's products, which bound its
// count: below that total the rule's sequence is kept step for step.
TEST(KernelMemory, LMatMulGrowsNoFurtherThanItsProducts)
{
    struct Case {
        const char *what;
        Plain A, J;
        std::vector<Index> grown;
        Index count;
    };
    Plain ones3 = rowsof(1), ones1e6 = rowsof(5000), ones3x1 = rowsof(1);
    for (int i = 0; i < 3; i++) {
        ones3.add(0, 1.0);  // J of 1 by 3, one entry a column
        ones3.endcolumn();
    }
    for (Index w = 0; w < 5000; w++) ones1e6.add(w, 1.0);  // sparse(1:5000, 1, 1, 5000, 1e6)
    ones1e6.jc.resize(1000001, 5000);
    ones3x1.add(0, 5.0);
    ones3x1.endcolumn();
    std::vector<Case> cases = {
        {"the first worked example: the rule's 6 passes the 3 products", onecolumn(3), ones3x1, {3}, 3},
        {"the second worked example: the rule's 6 is the total", onecolumn(2), ones3, {6}, 6},
        {"two steps by the rule, the third to the 90 products", onecolumn(30), ones3, {20, 84, 90}, 90},
        {"a column of 5000 entries in 1e6 columns: 1e4 products, not 5e9", onecolumn(2), ones1e6, {10000}, 10000},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Grown got = lmatmulplain(c.A.view(), c.J.view());
        EXPECT_EQ(got.grown, c.grown);
        // A's one column of L rows: J's entry (w, v) gives rows w*L + r, values v*(r + 1).
        Index L = c.A.m;
        std::vector<Index> jc{0}, ir;
        std::vector<double> pr;
        for (Index i = 0; i + 1 < c.J.jc.size(); i++) {
            for (Index p = c.J.jc[i]; p < c.J.jc[i + 1]; p++)
                for (Index r = 0; r < L; r++) {
                    ir.push_back(c.J.ir[p] * L + r);
                    pr.push_back(c.J.pr[p] * static_cast<double>(r + 1));
                }
            jc.push_back(ir.size());
        }
        EXPECT_EQ(jc.back(), c.count);
        EXPECT_EQ(got.jc, jc);
        EXPECT_EQ(got.ir, ir);
        EXPECT_EQ(got.pr, pr);
    }
}

// A memory whose grow records the capacity it is asked for and ends the call
// there, as a host that cannot allocate does.
jmp_buf growend;
std::vector<Index> askedfor;

// Where the growth rule's (cap + 1) * (NJ + 1) passes maxentries, the most an
// output may hold, the kernel asks for the call's product total instead. No
// machine has 2^40 column starts, so both are address space that is never
// touched but where the kernel reads or writes: J's starts of columns 0, 1, 2
// and NJ, the output's start of column 0. Column 0 holds one entry meeting
// A's column of nx + 3 rows, column 1 the other nx entries of J, meeting A's
// empty column: the capacity nx + 2 fills in column 0.
TEST(KernelMemory, LMatMulAsksForItsProductsWhereTheRulePassesMaxEntries)
{
    const Index nj = Index(1) << 40, nx = Index(1) << 21, L = nx + 3, cap = nx + 2;
    ASSERT_GT((cap + 1) * (nj + 1), maxentries);  // the rule's step in column 0, which does not wrap
    size_t bytes = (nj + 1) * sizeof(Index);
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    void *jstarts = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    void *cstarts = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (jstarts == MAP_FAILED || cstarts == MAP_FAILED) {
        if (jstarts != MAP_FAILED) munmap(jstarts, bytes);
        GTEST_SKIP() << "no address space for 2^40 column starts";
    }
    Plain A = onecolumn(L), J = rowsof(2 * nx);
    A.endcolumn();  // column 1 empty
    J.add(0, 2.0);
    for (Index w = nx; w < 2 * nx; w++) J.add(w, 1.0);
    Index *jjc = static_cast<Index *>(jstarts);
    jjc[0] = 0;
    jjc[1] = 1;
    jjc[2] = jjc[nj] = nx + 1;
    CscMatrix Av = A.view(), Jv = {2 * nx, nj, nx + 1, jjc, J.ir.data(), J.pr.data()};
    Index *const ir = static_cast<Index *>(std::malloc(cap * sizeof(Index)));
    double *const pr = static_cast<double *>(std::malloc(cap * sizeof(double)));
    CscMatrix C = {nx * L, nj, cap, static_cast<Index *>(cstarts), ir, pr};
    auto take = [](void *, size_t) -> void * { return nullptr; };
    auto give = [](void *, void *) {};
    auto grow = [](void *, CscMatrix &, Index to) {
        askedfor.push_back(to);
        longjmp(growend, 1);
    };
    Memory memory = {nullptr, take, give, grow, nullptr, false};
    askedfor.clear();
    if (setjmp(growend) == 0) {
        lmatmuljac(Av, Jv, nx, C, memory, onethread);
        ADD_FAILURE() << "the output did not grow";
    }
    EXPECT_EQ(askedfor, std::vector<Index>{L});
    std::free(ir);
    std::free(pr);
    munmap(jstarts, bytes);
    munmap(cstarts, bytes);
}

// A row of J at or past its row count names a column of A past the last, a
// row of A at or past A.m an output row past the output's, a column ending
// past its matrix's count reads past its rows: lmatmuljac and lmatmulcount
// give false before they read out of bounds or write into C, and keep no
// memory. lmatmuljac finds a breach in its column of J, before reading A for
// it, or in a pass over all of J before the output first grows: it never
// grows on malformed input, and a breach in the first column takes nothing.
// The well-formed call reaches both kernels' scratch and growth.
TEST(KernelMemory, LMatMulRefusesRowsPastTheirMatrix)
{
    struct Case {
        const char *what;
        Index jrow, jat, arow;  // J's entry at position jat gets row jrow; A's row 3 becomes arow
        Index jcend, acend;     // where nonzero, J's column 0 and A's column 0 end there
        bool wellformed;
    };
    const Index nj = 700, na = 2, nx = 3;  // J of 6 rows, 15 products a column
    const Index last = nj * na * nx - 1;
    const Case cases[] = {
        {"well-formed", 5, last, 2, 0, 0, true},
        {"a row of J at J's row count, in the last column", na * nx, last, 2, 0, 0, false},
        {"a row of J of 6e9 in a 6-row J, in the first column", 6000000000ull, 0, 2, 0, 0, false},
        {"a row of A at A's row count", 5, last, 3, 0, 0, false},
        {"a row of A of 2^63", 5, last, Index(1) << 63, 0, 0, false},
        {"J's first column ends past J's count", 5, last, 2, last + 2, 0, false},
        {"A's first column ends past A's count", 5, last, 2, 0, 6, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Plain A = rowsof(3), J = rowsof(na * nx);
        for (Index r : {0, 1, 2}) A.add(r, 1.0 + static_cast<double>(r));
        A.endcolumn();
        for (Index r : {0, 2}) A.add(r, -1.0);
        A.endcolumn();
        A.ir[4] = c.arow;
        if (c.acend) A.jc[1] = c.acend;
        for (Index i = 0; i < nj; i++) {
            for (Index w = 0; w < na * nx; w++) J.add((w * 5 + i) % (na * nx), 0.5);  // every row, rotated
            J.endcolumn();
        }
        J.ir[c.jat] = c.jrow;
        if (c.jcend) J.jc[1] = c.jcend;
        Index cap = J.ir.size() + 1, count = 0;
        std::vector<Index> cjc(nj + 1);
        CscMatrix C = {nx * A.m, nj, cap, cjc.data(), static_cast<Index *>(std::malloc(cap * sizeof(Index))),
                       static_cast<double *>(std::malloc(cap * sizeof(double)))};
        PlainMemory counted, placed;
        EXPECT_EQ(lmatmulcount(A.view(), J.view(), nx, C.m, plainmemory(counted), onethread, count), c.wellformed);
        EXPECT_EQ(lmatmuljac(A.view(), J.view(), nx, C, plainmemory(placed), onethread), c.wellformed);
        if (c.wellformed) {
            EXPECT_EQ(count, cjc[nj]);
            EXPECT_GT(counted.taken, 0u);
            EXPECT_FALSE(placed.grown.empty());
        } else {
            EXPECT_EQ(counted.taken, 0u);
            EXPECT_TRUE(placed.grown.empty());
            if (c.jat == 0 || c.jcend || c.arow != 2 || c.acend) {
                EXPECT_EQ(placed.taken, 0u);
            }
        }
        EXPECT_EQ(counted.taken, counted.given);
        EXPECT_EQ(placed.taken, placed.given);
        std::free(C.ir);
        std::free(C.pr);
    }
}

// lmatmulcount finds the count lmatmuljac gives, rows meeting included; it
// declines where the products are too few for the count to pay.
TEST(KernelMemory, LMatMulCountIsTheCountOfTheProduct)
{
    std::mt19937_64 g(14);
    for (int trial = 0; trial < 20; trial++) {
        Index ma = 1 + g() % 30, na = 1 + g() % 10, nx = 1 + g() % 4, nj = g() % 600;
        std::vector<std::vector<Index>> arows(na), jrows(nj);
        std::vector<Index> ajc{0}, air, jjc{0}, jir;
        for (Index k = 0; k < na; k++) {
            for (Index r = 0; r < ma; r++)
                if (g() % 3 == 0) air.push_back(r);
            ajc.push_back(air.size());
        }
        for (Index i = 0; i < nj; i++) {
            for (Index w = 0; w < na * nx; w++)
                if (g() % 2 == 0) jir.push_back(w);
            jjc.push_back(jir.size());
        }
        std::vector<double> apr(air.size() + 1, 1.5), jpr(jir.size() + 1, -2.0);
        CscMatrix A = {ma, na, 0, ajc.data(), air.data(), apr.data()}, J = {na * nx, nj, 0, jjc.data(), jir.data(), jpr.data()};
        PlainMemory record;
        Index count = ~Index(0), rows = nx * ma;
        bool counted = lmatmulcount(A, J, nx, rows, plainmemory(record), onethread, count);
        Index products = 0;
        for (Index p : jir) products += ajc[p / nx + 1] - ajc[p / nx];
        ASSERT_EQ(counted, products >= countfrom && mappays(rows, products));
        std::vector<Index> cjc(nj + 1);
        CscMatrix C = {rows, nj, jir.size() + 1, cjc.data(), static_cast<Index *>(std::malloc((jir.size() + 1) * 8)),
                       static_cast<double *>(std::malloc((jir.size() + 1) * 8))};
        lmatmuljac(A, J, nx, C, plainmemory(record), onethread);
        if (counted) {
            EXPECT_EQ(count, cjc[nj]);
        }
        std::free(C.ir);
        std::free(C.pr);
    }
}

}  // namespace

namespace {

// Keys in a pattern, each value a function of its key, so that a value parted
// from its key shows.
struct KeyRun {
    std::vector<Index> key;
    std::vector<double> value;
};

KeyRun makekeys(std::vector<Index> key)
{
    KeyRun r{key, {}};
    for (Index k : key) r.value.push_back(static_cast<double>(k) * 0.5 - 3.0);
    return r;
}

::testing::AssertionResult sortedwithvalues(const KeyRun &r)
{
    if (!std::is_sorted(r.key.begin(), r.key.end())) return ::testing::AssertionFailure() << "keys not sorted";
    for (size_t i = 0; i < r.key.size(); i++)
        if (r.value[i] != static_cast<double>(r.key[i]) * 0.5 - 3.0)
            return ::testing::AssertionFailure() << "value " << i << " parted from its key";
    return ::testing::AssertionSuccess();
}

std::vector<Index> shuffledkeys(size_t n, Index spread, std::mt19937_64 &g)
{
    std::vector<Index> k(n);
    for (size_t i = 0; i < n; i++) k[i] = i * (spread / n);  // distinct, up to about spread
    std::shuffle(k.begin(), k.end(), g);
    return k;
}

// Partitioning that goes too deep hands its part to heapsort: with no depth
// allowed, or one level, the whole run or its parts are heapsorted.
TEST(KeySort, HeapsortTakesOverWhenPartitioningGoesTooDeep)
{
    std::mt19937_64 g(14);
    for (unsigned depth : {0u, 1u, 3u})
        for (size_t n : {18, 19, 100, 1000}) {
            SCOPED_TRACE(::testing::Message() << "depth " << depth << " n " << n);
            KeyRun r = makekeys(shuffledkeys(n, Index(1) << 40, g));
            keysortwithin(r.key.data(), r.value.data(), n, depth);
            EXPECT_TRUE(sortedwithvalues(r));
        }
}

// A column is sorted in one pass when it comes ascending or strictly
// descending; one of a few ascending runs by merging them (through the stack
// when short, scratch when long); otherwise by keysort when short, and by a
// radix sort of 11-bit digits with scratch when long: keys of 22 bits take
// two passes, of 33 bits three (the result then lies in the scratch and is
// copied back), of 44 bits four.
TEST(SortColumn, SortsEveryOrderAndEveryNumberOfDigits)
{
    std::mt19937_64 g(15);
    struct Case {
        const char *what;
        size_t n;
        Index maxkey;
        int order;  // 0 shuffled, 1 ascending, 2 descending, 3 descending but for the last entry, 4 runs
        Index scratch;  // blocks taken
    };
    const Case cases[] = {
        {"short, shuffled", 300, 1u << 20, 0, 0},
        {"short, descending", 300, 1u << 20, 2, 0},
        {"short, descending but the last", 300, 1u << 20, 3, 0},
        {"short, seven runs", 300, 1u << 20, 4, 0},
        {"long, ascending", 5000, 1u << 20, 1, 0},
        {"long, descending", 5000, 1u << 20, 2, 0},
        {"long, descending but the last", 5000, 1u << 20, 3, 2},
        {"long, seven runs", 5000, (Index(1) << 44) - 1, 4, 2},
        {"long, two digits", 5000, (1u << 22) - 1, 0, 2},
        {"long, three digits", 5000, (Index(1) << 33) - 1, 0, 2},
        {"long, four digits", 5000, (Index(1) << 44) - 1, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Index> keys = shuffledkeys(c.n, c.maxkey, g);
        if (c.order == 1) std::sort(keys.begin(), keys.end());
        if (c.order >= 2) std::sort(keys.rbegin(), keys.rend());
        if (c.order == 3) std::swap(keys[c.n - 2], keys[c.n - 1]);  // the last entry breaks the run
        if (c.order == 4)                                             // seven ascending runs of mixed keys
            for (size_t r = 0; r < 7; r++) std::sort(keys.begin() + r * c.n / 7, keys.begin() + (r + 1) * c.n / 7);
        KeyRun r = makekeys(keys);
        PlainMemory record;
        Memory memory = plainmemory(record);
        Scratch scratch = {&memory, nullptr, nullptr, 0};
        sortcolumn(r.key.data(), r.value.data(), c.n, c.maxkey, scratch);
        releasescratch(scratch);
        EXPECT_TRUE(sortedwithvalues(r));
        EXPECT_EQ(record.taken, record.given);
        EXPECT_EQ(record.taken, c.scratch);
    }
}

// The scratch sortcolumn takes on each side of each boundary between its
// ways, the lengths derived from its constants: insertion and a stack merge
// take none, keysort none, a merge past stackmerge and the radix sort two
// blocks of the column's length (keys, values); runs decide between merge and
// keysort below radixfrom.
TEST(SortColumn, TakesScratchOnlyPastItsStackAndForRadix)
{
    std::mt19937_64 g(16);
    struct Case {
        const char *what;
        Index n, runs;  // runs 0: shuffled
        bool scratch;
    };
    const Case cases[] = {
        {"insertion, the longest", insertbelow - 1, 0, false},
        {"keysort, the shortest", insertbelow, 0, false},
        {"a stack merge, the shortest", insertbelow, 2, false},
        {"a stack merge, the longest", stackmerge, 2, false},
        {"a merge through scratch, the shortest", stackmerge + 1, 2, true},
        {"a merge of the most runs below radixfrom", radixfrom - 1, (radixfrom - 1) / fewruns, true},
        {"keysort of one run more", radixfrom - 1, (radixfrom - 1) / fewruns + 1, false},
        {"keysort, the longest", radixfrom - 1, 0, false},
        {"radix, the shortest", radixfrom, 0, true},
        {"a merge from radixfrom", radixfrom, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Index> keys = shuffledkeys(c.n, Index(1) << 20, g);
        if (c.runs) {  // runs exactly: ascending segments, each below the one before it
            std::sort(keys.rbegin(), keys.rend());
            for (Index r = 0; r < c.runs; r++)
                std::sort(keys.begin() + r * c.n / c.runs, keys.begin() + (r + 1) * c.n / c.runs);
        }
        KeyRun r = makekeys(keys);
        PlainMemory record;
        Memory memory = plainmemory(record);
        Scratch scratch = {&memory, nullptr, nullptr, 0};
        sortcolumn(r.key.data(), r.value.data(), c.n, Index(1) << 20, scratch);
        releasescratch(scratch);
        EXPECT_TRUE(sortedwithvalues(r));
        EXPECT_EQ(record.given, record.taken);
        std::vector<size_t> want;
        if (c.scratch) want = {c.n * sizeof(Index), c.n * sizeof(double)};
        EXPECT_EQ(record.sizes, want);
    }
}

}  // namespace

namespace {

uint64_t bitsof(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Columns of every length on either side of the placement by rank (short
// columns, and distinct rows up to rankedcolumn) and up to the quicksort's
// cutoff give the order that a stable sort of the moved rows gives, values
// bit for bit, drawing nothing: where the d-by-a matrix has J's rows, where
// rows in the column descend but stay distinct, and where d*a falls short
// of J's rows, so that moved rows repeat (the gateway refuses such a d; the
// kernel stays stable on it).
TEST(TransposeRows, ColumnsBelowTheCutoffMatchAStableSortWithoutDrawing)
{
    static_assert(rankedcolumn < sortcutoff, "a column placed by rank is one the quicksort never takes");
    std::mt19937_64 g(17);
    const double special[] = {0.0, -0.0, std::nan(""), INFINITY, -INFINITY, 1.5, -2.25};
    struct Case {
        const char *what;
        Index d, a, rows;
        bool descending;
    };
    const Case cases[] = {
        {"rows ascending", 30, 20, 600, false},
        {"rows descending", 30, 20, 600, true},
        {"d*a short of J's rows", 7, 80, 600, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Index> jc{0}, ir;
        std::vector<double> pr;
        for (int round = 0; round < 20; round++)
            for (Index len = 1; len < sortcutoff; len++) {
                std::vector<Index> rows;
                while (rows.size() < len) {
                    Index r = g() % c.rows;
                    if (std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
                }
                std::sort(rows.begin(), rows.end());
                if (c.descending) std::reverse(rows.begin(), rows.end());
                for (Index r : rows) {
                    ir.push_back(r);
                    pr.push_back(g() % 3 ? special[g() % 7] : static_cast<double>(g() % 1000));
                }
                jc.push_back(ir.size());
            }
        CscMatrix J = {c.rows, jc.size() - 1, ir.size(), jc.data(), ir.data(), pr.data()};
        std::vector<Index> cjc(jc.size()), cir(ir.size());
        std::vector<double> cpr(ir.size());
        CscMatrix C = {c.rows, J.n, ir.size(), cjc.data(), cir.data(), cpr.data()};
        size_t draws = randdraws();
        bool repeats = false;
        std::vector<Index> wantir;
        std::vector<uint64_t> wantbits;
        for (Index i = 0; i < J.n; i++) {
            std::vector<std::pair<Index, double>> col;
            for (Index p = jc[i]; p < jc[i + 1]; p++) col.push_back({ir[p] % c.d * c.a + ir[p] / c.d, pr[p]});
            std::stable_sort(col.begin(), col.end(), [](auto &x, auto &y) { return x.first < y.first; });
            for (Index e = 0; e < col.size(); e++) {
                repeats |= e && col[e - 1].first == col[e].first;
                wantir.push_back(col[e].first);
                wantbits.push_back(bitsof(col[e].second));
            }
        }
        // A column whose rows descend is refused where its moved rows repeat.
        bool accepted = transposerows(J, c.d, c.a, C, onethread);
        EXPECT_EQ(accepted, !(c.descending && repeats));
        EXPECT_EQ(randdraws(), draws);
        if (!accepted) continue;
        EXPECT_EQ(cjc, jc);
        EXPECT_EQ(cir, wantir);
        std::vector<uint64_t> gotbits;
        for (double v : cpr) gotbits.push_back(bitsof(v));
        EXPECT_EQ(gotbits, wantbits);
    }
}

// Rows move to their places on either side of the narrow divider's bound
// (J's rows up to narrowdividend take it, more and a d of 1 the general one),
// rows near J's last included, in columns short and long: as the plain
// division places them, values alongside.
TEST(TransposeRows, MovesRowsOnEitherSideOfTheNarrowBound)
{
    std::mt19937_64 g(18);
    const Index top = narrowdividend;
    struct Case {
        Index rows, d;
    };
    const Case cases[] = {{top, 65536}, {top, 2},     {top, top},
                          {top - 1, 3}, {top + 2, 2}, {3 * top, 3},
                          {16 * (4 * top - 1), 4 * top - 1},  // where a narrow quotient would be one too many
                          {6, 1},       {top, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "rows " << c.rows << " d " << c.d);
        Index a = c.rows / c.d;
        std::vector<Index> jc{0}, ir;
        std::vector<double> pr;
        for (Index len : {1, 2, 5, 8, 12, 17, 18, 40}) {
            std::vector<Index> rows;
            while (rows.size() < std::min(len, c.rows)) {
                Index r = g() % 3 == 0 ? c.rows - 1 - g() % 4 : g() % 3 == 0 ? g() % 4 : g() % c.rows;
                if (std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
            }
            std::sort(rows.begin(), rows.end());
            for (Index r : rows) {
                ir.push_back(r);
                pr.push_back(static_cast<double>(r % 1000) + 0.5);
            }
            jc.push_back(ir.size());
        }
        CscMatrix J = {c.rows, jc.size() - 1, ir.size(), jc.data(), ir.data(), pr.data()};
        std::vector<Index> cjc(jc.size()), cir(ir.size());
        std::vector<double> cpr(ir.size());
        CscMatrix C = {c.rows, J.n, ir.size(), cjc.data(), cir.data(), cpr.data()};
        ASSERT_TRUE(transposerows(J, c.d, a, C, onethread));
        EXPECT_EQ(cjc, jc);
        for (Index i = 0; i < J.n; i++) {
            std::vector<std::pair<Index, double>> want;
            for (Index p = jc[i]; p < jc[i + 1]; p++) want.push_back({ir[p] % c.d * a + ir[p] / c.d, pr[p]});
            std::sort(want.begin(), want.end());
            for (Index p = jc[i]; p < jc[i + 1]; p++) {
                ASSERT_EQ(cir[p], want[p - jc[i]].first) << "column " << i;
                ASSERT_EQ(cpr[p], want[p - jc[i]].second) << "column " << i;
            }
        }
    }
}

}  // namespace
