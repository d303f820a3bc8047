// The paired key sort on plain arrays. This binary supplies its own rand(), so
// the tests choose what the sort draws and count the draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "kernels/kernels.h"

namespace {

std::function<int()> source;
size_t draws = 0, drawsoffmain = 0;
const std::thread::id mainthread = std::this_thread::get_id();

}  // namespace

extern "C" int rand(void)
{
    draws++;
    drawsoffmain += std::this_thread::get_id() != mainthread;
    if (!source) source = [] { return 0; };
    return source();
}

size_t randdraws() { return draws; }
size_t randdrawsoffmain() { return drawsoffmain; }

namespace {

void seeded(unsigned seed)
{
    auto g = std::make_shared<std::mt19937>(seed);
    source = [g] { return static_cast<int>((*g)() % (static_cast<unsigned>(RAND_MAX) + 1)); };
    draws = 0;
}

}  // namespace

// For the thread tests: the same draws for each call they compare.
void reseedrand(unsigned seed) { seeded(seed); }

namespace {

void constant(int x)
{
    source = [x] { return x; };
    draws = 0;
}

struct Pairs {
    std::vector<Index> key;
    std::vector<double> value;
};

uint64_t bitsof(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

// Keys in a named pattern; every value a distinct bit pattern, NaNs, -0.0 and
// infinities among them, so that any value parted from its key shows.
Pairs makerun(const std::string &pattern, size_t n, std::mt19937_64 &g)
{
    Pairs r;
    for (size_t i = 0; i < n; i++) {
        Index k = i;
        if (pattern == "descending") k = n - i;
        if (pattern == "equal") k = 42;
        if (pattern == "fewdistinct") k = g() % 4;
        if (pattern == "high") k = (g() % 2 ? uint64_t(1) << 63 : 0) + g() % 1000;  // keys at and above 2^63
        uint64_t bits = (g() & ~uint64_t(0xFFFF)) | i;  // unique low bits
        if (i % 5 == 0) bits = 0x7FF8000000000000u | i;  // NaN payloads
        if (i == 1) bits = 0x8000000000000000u;          // -0.0
        double v;
        std::memcpy(&v, &bits, 8);
        r.key.push_back(k);
        r.value.push_back(v);
    }
    if (pattern == "shuffled") std::shuffle(r.key.begin(), r.key.end(), g);  // distinct keys, random order
    return r;
}

// The pairs sorted by key; among equal keys in their original order.
std::vector<std::pair<Index, uint64_t>> stablesorted(const Pairs &r)
{
    std::vector<std::pair<Index, uint64_t>> p;
    for (size_t i = 0; i < r.key.size(); i++) p.push_back({r.key[i], bitsof(r.value[i])});
    std::stable_sort(p.begin(), p.end(), [](auto &a, auto &b) { return a.first < b.first; });
    return p;
}

std::vector<std::pair<Index, uint64_t>> pairs(const Pairs &r)
{
    std::vector<std::pair<Index, uint64_t>> p;
    for (size_t i = 0; i < r.key.size(); i++) p.push_back({r.key[i], bitsof(r.value[i])});
    return p;
}

const char *patterns[] = {"ascending", "descending", "shuffled", "equal", "fewdistinct", "high"};

TEST(InsertSort, IsAStableSortThatCarriesValuesBitForBit)
{
    std::mt19937_64 g(1);
    for (const char *pattern : patterns)
        for (size_t n : {0, 1, 2, 3, 17, 18, 100}) {
            SCOPED_TRACE(::testing::Message() << pattern << " n " << n);
            Pairs r = makerun(pattern, n, g);
            auto want = stablesorted(r);
            insertsort(r.key.data(), r.value.data(), n);
            EXPECT_EQ(pairs(r), want);
        }
}

TEST(QuickSort, SortsWhateverTheDraws)
{
    std::mt19937_64 g(2);
    const std::vector<std::pair<const char *, std::function<void()>>> sources = {
        {"seeded", [] { seeded(5); }},
        {"always 0", [] { constant(0); }},
        {"always 7", [] { constant(7); }},
        {"always RAND_MAX", [] { constant(RAND_MAX); }},
    };
    for (auto &s : sources)
        for (const char *pattern : patterns)
            for (size_t n : {2, 17, 18, 19, 64, 1000, 4000}) {
                SCOPED_TRACE(::testing::Message() << s.first << " " << pattern << " n " << n);
                s.second();
                Pairs r = makerun(pattern, n, g);
                auto want = stablesorted(r);
                quicksort(r.key.data(), r.value.data(), n);
                auto got = pairs(r);
                if (std::string(pattern) == "shuffled" || std::string(pattern) == "ascending" ||
                    std::string(pattern) == "descending") {
                    EXPECT_EQ(got, want);  // distinct keys: one possible result
                } else {                    // equal keys may trade places, pairs stay whole
                    for (size_t i = 0; i < n; i++) ASSERT_EQ(got[i].first, want[i].first);
                    std::sort(got.begin(), got.end());
                    std::sort(want.begin(), want.end());
                    EXPECT_EQ(got, want);
                }
                EXPECT_EQ(draws % 3, 0u);
            }
}

// A plain reading of the algorithm, both parts by recursion, to hold the
// kernel to the same draws, pivots and moves.
void referencesort(Index *key, double *value, Index n)
{
    Index c1 = static_cast<Index>(rand()) % n;
    Index c2 = static_cast<Index>(rand()) % n;
    Index c3 = static_cast<Index>(rand()) % n;
    Index k1 = key[c1], k2 = key[c2], k3 = key[c3];
    Index c = k2 > k3 ? (k1 > k2 ? c2 : k1 <= k3 ? c3 : c1) : (k1 > k3 ? c3 : k1 <= k2 ? c2 : c1);
    auto swap = [&](Index x, Index y) {
        std::swap(key[x], key[y]);
        std::swap(value[x], value[y]);
    };
    swap(0, c);
    Index p = key[0], k = 1, j = n - 1;
    while (k < j) {
        if (key[k] < p) k++;
        else if (key[j] <= p) swap(k++, j);
        else j--;
    }
    Index pivot = key[k] < p ? k : k - 1;
    swap(0, pivot);
    Index left = pivot, right = n - pivot - 1;
    auto finish = [](Index *kk, double *vv, Index m) {
        if (m >= 18) referencesort(kk, vv, m);
        else insertsort(kk, vv, m);
    };
    finish(key, value, left);
    finish(key + pivot + 1, value + pivot + 1, right);
}

TEST(QuickSort, DrawsThreeTimesAPassInDepthFirstOrder)
{
    std::mt19937_64 g(3);
    for (const char *pattern : {"fewdistinct", "equal", "shuffled", "high"})
        for (size_t n : {18, 19, 40, 500, 3000}) {
            SCOPED_TRACE(::testing::Message() << pattern << " n " << n);
            Pairs a = makerun(pattern, n, g), b = a;
            seeded(11);
            quicksort(a.key.data(), a.value.data(), n);
            size_t used = draws;
            seeded(11);
            referencesort(b.key.data(), b.value.data(), n);
            EXPECT_EQ(pairs(a), pairs(b));
            EXPECT_EQ(used, draws);
        }
    Pairs r = makerun("shuffled", 18, g);
    seeded(4);
    quicksort(r.key.data(), r.value.data(), 18);
    EXPECT_EQ(draws, 3u);  // one partition; both parts go to insertsort
}

// Where no key but the pivot's equals it, a pass partitions by blocks of
// positions; the arrangement must be the defined loop's, pass for pass: on
// many shuffled distinct-key columns, of lengths below, at and well past a
// block of 128 on either side of the pivot, with the same draws, the sort
// leaves every key and value bit where the plain reading leaves it.
TEST(QuickSort, BlockPartitionLeavesTheDefinedLoopsArrangement)
{
    std::mt19937_64 g(6);
    for (int column = 0; column < 400; column++) {
        size_t n = column < 100 ? 18 + column : 18 + g() % (column < 300 ? 600 : 20000);
        SCOPED_TRACE(::testing::Message() << "column " << column << " n " << n);
        Pairs a = makerun("shuffled", n, g), b = a;
        seeded(static_cast<unsigned>(column));
        quicksort(a.key.data(), a.value.data(), n);
        size_t used = draws;
        seeded(static_cast<unsigned>(column));
        referencesort(b.key.data(), b.value.data(), n);
        ASSERT_EQ(pairs(a), pairs(b));
        ASSERT_EQ(used, draws);
    }
}

}  // namespace
