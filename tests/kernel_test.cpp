// The arithmetic and sorting helpers of the kernels, on plain values.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "kernels/divider.h"
#include "kernels/kernels.h"

extern size_t randdraws();

namespace {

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
// a capacity of 2 to (2 + 1) * (1 + 1) / 1 = 6.
TEST(KernelMemory, LMatMulGrowsThroughTheMemoryItIsGiven)
{
    Index ajc[] = {0, 3}, air[] = {0, 1, 2}, jjc[] = {0, 1}, jir[] = {0};
    double apr[] = {1.0, 2.0, 3.0}, jpr[] = {5.0};
    CscMatrix A = {3, 1, 3, ajc, air, apr}, J = {1, 1, 1, jjc, jir, jpr};
    Index cjc[2];
    CscMatrix C = {3, 1, 2, cjc, static_cast<Index *>(std::malloc(16)), static_cast<double *>(std::malloc(16))};
    PlainMemory record;
    EXPECT_EQ(lmatmuljac(A, J, 1, C, plainmemory(record)), 3u);
    EXPECT_EQ(record.grown, std::vector<Index>{6});
    EXPECT_EQ(C.nzmax, 6u);
    EXPECT_EQ(std::vector<Index>(C.ir, C.ir + 3), (std::vector<Index>{0, 1, 2}));
    EXPECT_EQ(std::vector<double>(C.pr, C.pr + 3), (std::vector<double>{5.0, 10.0, 15.0}));
    std::free(C.ir);
    std::free(C.pr);
}

}  // namespace
