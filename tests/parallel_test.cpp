// The threaded kernels on plain arrays: every path of scalerows, matvecjac,
// transposerows, lmatmuljac, gatherrows, matmuljac and rmatmuljac at 2, 3 and 7 threads, with no least work,
// gives the bits, the answer, the growth, the scratch and the rand() draws
// of one thread. These are the tests that the
// ThreadSanitizer build runs.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <vector>

#include "kernels/blockproduct.h"
#include "kernels/column.h"
#include "kernels/gatherrows.h"
#include "kernels/kernels.h"
#include "kernels/lmatmul/plan.h"
#include "kernels/summatrices.h"
#include "plainmemory.h"

size_t randdraws();
size_t randdrawsoffmain();
void reseedrand(unsigned seed);

namespace {

struct Sparse {
    Index m = 0;
    std::vector<Index> jc{0}, ir;
    std::vector<double> pr;
    CscMatrix view() { return CscMatrix{m, jc.size() - 1, ir.size(), jc.data(), ir.data(), pr.data()}; }
};

// What a kernel call gives and asks for: its answer, its output's jc, and
// rows and values (as bits) up to the count, its capacity, and the scratch
// it took in order, its growth steps, and the rand() draws it made, none of
// them off the calling thread.
struct Result {
    bool wellformed;
    std::vector<Index> jc, ir;
    std::vector<uint64_t> bits;
    Index nzmax;
    std::vector<size_t> scratch;
    std::vector<Index> grown, installed;
    size_t taken, given, draws;
};

bool operator==(const Result &a, const Result &b)
{
    return a.wellformed == b.wellformed && a.nzmax == b.nzmax && a.scratch == b.scratch && a.grown == b.grown &&
           a.installed == b.installed && a.taken == b.taken && a.given == b.given && a.draws == b.draws &&
           (!a.wellformed || (a.jc == b.jc && a.ir == b.ir && a.bits == b.bits));
}

std::ostream &operator<<(std::ostream &os, const Result &r)
{
    return os << (r.wellformed ? "wellformed" : "malformed") << ", count " << (r.jc.empty() ? 0 : r.jc.back())
              << ", nzmax " << r.nzmax << ", " << r.scratch.size() << " scratch blocks";
}

// Runs kernel(C, memory) on an output of m rows, n columns and capacity cap
// whose blocks start as garbage (from malloc, which the memory's growth
// reallocates), and records what it gives; exact says what memory.exact does.
template <class Kernel>
Result runkernel(Index m, Index n, Index cap, Kernel kernel, bool exact = false)
{
    std::vector<Index> jc(n + 1, 0xdeadbeef);
    Index *ir = static_cast<Index *>(plainorabort(std::malloc(cap * sizeof(Index) + 1)));
    double *pr = static_cast<double *>(plainorabort(std::malloc(cap * sizeof(double) + 1)));
    std::fill(ir, ir + cap, 0xdeadbeef);
    std::fill(pr, pr + cap, 12345.0);
    CscMatrix C = {m, n, cap, jc.data(), ir, pr};
    PlainMemory record;
    Result r;
    reseedrand(27);  // the same pivots for each call, and so the same number of draws
    size_t draws = randdraws(), offmain = randdrawsoffmain();
    Memory memory = plainmemory(record);
    memory.exact = exact;
    r.wellformed = kernel(C, memory);
    r.draws = randdraws() - draws;
    EXPECT_EQ(randdrawsoffmain(), offmain);
    r.nzmax = C.nzmax;
    if (r.wellformed) {
        r.jc = jc;
        r.ir.assign(C.ir, C.ir + jc[n]);
        r.bits.resize(jc[n]);
        if (jc[n]) std::memcpy(r.bits.data(), C.pr, jc[n] * sizeof(double));  // an empty vector has no data
    }
    r.scratch = record.sizes;
    r.grown = record.grown;
    r.installed = record.installed;
    r.taken = record.taken;
    r.given = record.given;
    std::free(C.ir);
    std::free(C.pr);
    return r;
}

// The thread counts each case runs at, against one thread.
const unsigned threadcounts[] = {2, 3, 7};

// Where memory is exact and the count falls short of the capacity, the
// columns go to fresh blocks of the count, taken after one thread's scratch
// and installed.
template <class Kernel>
void expectsameatanycount(Index m, Index n, Index cap, Kernel kernel)
{
    Result one = runkernel(m, n, cap, [&](CscMatrix &C, const Memory &mem) { return kernel(C, mem, onethread); });
    for (unsigned t : threadcounts) {
        SCOPED_TRACE(::testing::Message() << t << " threads");
        Parallel p = {t, 0, nullptr};
        auto threaded = [&](CscMatrix &C, const Memory &mem) { return kernel(C, mem, p); };
        EXPECT_EQ(runkernel(m, n, cap, threaded), one);
        Result fresh = one, exact = runkernel(m, n, cap, threaded, true);
        Index count = one.wellformed ? one.jc.back() : 0;
        if (count && count < cap) {
            fresh.nzmax = count;
            fresh.installed = {count};
            fresh.scratch.insert(fresh.scratch.end(), {count * sizeof(Index), count * sizeof(double)});
            fresh.taken += 2;
        }
        EXPECT_EQ(exact, fresh) << "exact";
    }
}

double value(std::mt19937_64 &g)
{
    const double special[] = {0.0, -0.0, std::nan(""), 1.0 / 0.0, -1.0, 3.5};
    std::uniform_int_distribution<int> pick(0, 9);
    int k = pick(g);
    return k < 6 ? special[k] : std::uniform_real_distribution<double>(-10, 10)(g);
}

// J of m rows whose column j has lengths[j % size] distinct rows, ascending
// unless shuffled.
Sparse columns(std::mt19937_64 &g, Index m, Index n, const std::vector<Index> &lengths, bool shuffled)
{
    Sparse J;
    J.m = m;
    std::uniform_int_distribution<Index> anyrow(0, m - 1);
    for (Index j = 0; j < n; j++) {
        Index len = std::min(lengths[j % lengths.size()], m);
        std::set<Index> chosen;
        while (chosen.size() < len) chosen.insert(anyrow(g));
        std::vector<Index> rows(chosen.begin(), chosen.end());
        if (shuffled) std::shuffle(rows.begin(), rows.end(), g);
        for (Index r : rows) {
            J.ir.push_back(r);
            J.pr.push_back(value(g));
        }
        J.jc.push_back(J.ir.size());
    }
    return J;
}

// A sparse vector of m rows storing each with probability density.
struct Vector {
    std::vector<Index> ir, jc{0, 0};
    std::vector<double> pr;
    std::vector<unsigned char> logical;
};

Vector sparsevector(std::mt19937_64 &g, Index m, double density)
{
    Vector v;
    std::bernoulli_distribution take(density);
    for (Index r = 0; r < m; r++)
        if (take(g)) {
            v.ir.push_back(r);
            v.pr.push_back(value(g));
        }
    v.jc[1] = v.ir.size();
    return v;
}

// How a case breaks J's storage rules, if it does.
enum Breach { none, rowpastm, startsdecrease, vrowsdescend };

void breach(Sparse &J, Vector &v, Breach b, Index column)
{
    if (b == rowpastm) J.ir[J.jc[column]] = J.m;
    if (b == startsdecrease) J.jc[column] = J.jc[column + 1] + 1;
    if (b == vrowsdescend && v.ir.size() > 2) std::swap(v.ir[0], v.ir[1]);
}

TEST(Threads, ScaleRowsGivesTheBitsOfOneThreadOnEveryPath)
{
    std::mt19937_64 g(27);
    struct Case {
        const char *what;
        Index m, n;
        bool sparse, logical;
        double vdensity;  // of a sparse v
        Breach breach;
    };
    // A sparse v of 1e5 rows met by J of few entries is searched (mappays
    // says so); of 40 rows, mapped.
    const Case cases[] = {
        {"dense v", 40, 300, false, false, 0, none},
        {"logical v", 40, 300, false, true, 0, none},
        {"sparse v, mapped", 40, 300, true, false, 0.5, none},
        {"sparse v, searched", 100000, 300, true, false, 0.3, none},
        {"J of one row, dense v", 1, 300, false, false, 0, none},
        {"J of one row, sparse v", 1, 300, true, false, 0.5, none},
        {"dense v, a row past J's rows", 40, 300, false, false, 0, rowpastm},
        {"dense v, column starts that decrease", 40, 300, false, false, 0, startsdecrease},
        {"sparse v, mapped, its rows descending", 40, 300, true, false, 0.5, vrowsdescend},
        {"sparse v, searched, a row past J's rows", 100000, 300, true, false, 0.3, rowpastm},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Index vm = c.m == 1 ? 30 : c.m;
        Sparse J = c.m == 1 ? columns(g, 1, c.n, {1, 0, 1}, false) : columns(g, c.m, c.n, {0, 1, 5, 17, 39}, false);
        if (c.m > 1000) J = columns(g, c.m, c.n, {0, 1, 2, 3, 8}, false);
        Vector v = c.sparse ? sparsevector(g, vm, c.vdensity) : Vector();
        std::vector<double> dense(vm);
        std::vector<unsigned char> logical(vm);
        for (Index r = 0; r < vm; r++) {
            dense[r] = value(g);
            logical[r] = g() % 3 == 0;
        }
        breach(J, v, c.breach, 150);
        ConstVector cv = c.sparse ? ConstVector{vm, false, true, v.pr.data(), v.ir.data(), v.jc.data()}
                                  : ConstVector{vm, c.logical, false, c.logical ? static_cast<const void *>(logical.data())
                                                                                 : dense.data(), nullptr, nullptr};
        CscMatrix Jv = J.view();
        Index cap = c.m == 1 ? presentcount(cv) * J.jc.back() : J.jc.back();
        expectsameatanycount(vm, c.n, cap, [&](CscMatrix &C, const Memory &mem, const Parallel &p) {
            return scalerows(cv, Jv, C, mem, p);
        });
    }
}

// Every path of the sum: patterns that differ and that are the same (equal
// blocks, or the very same arrays), scales full, logical and sparse, and each
// breach, in either input, that the count stops at; the output grows once,
// to the count, at every thread count.
TEST(Threads, SumGivesTheBitsAndGrowthOfOneThreadOnEveryPath)
{
    std::mt19937_64 g(28);
    const Index n = 300;
    struct Case {
        const char *what;
        bool samepattern, samearrays;
        int scales;  // 0 none; 1 full and logical; 2 sparse and full; 3 of one element, full and sparse; 4 full
                     // with no element 0, which take every row; 5 of one element and a 0 of one element,
                     // which takes no row; 6 a 0 of one element and full with no element 0
        Breach breach;
        bool inJ2;
    };
    const Case cases[] = {
        {"patterns that differ", false, false, 0, none, false},
        {"one pattern", true, false, 0, none, false},
        {"the same arrays", true, true, 0, none, false},
        {"full and logical scales", false, false, 1, none, false},
        {"sparse and full scales, one pattern", true, false, 2, none, false},
        {"a row past the rows of J2", false, false, 0, rowpastm, true},
        {"one pattern, a row past the rows of both", true, false, 0, rowpastm, false},
        {"column starts of J1 that decrease", false, false, 0, startsdecrease, false},
        {"scaled, a row past the rows of J1", false, false, 1, rowpastm, false},
        {"a sparse scale's rows descending", false, false, 2, vrowsdescend, false},
        {"scales of one element", false, false, 3, none, false},
        {"scales of one element, one pattern", true, false, 3, none, false},
        // Of 1e5 rows met by few entries a sparse scale is searched (mappays
        // says so), not spread.
        {"a sparse scale searched", false, false, 2, none, false},
        {"a sparse scale searched, its rows descending", false, false, 2, vrowsdescend, false},
        {"full scales of no zero", false, false, 4, none, false},
        {"full scales of no zero, one pattern", true, false, 4, none, false},
        {"full scales of no zero, a row past the rows of J2", false, false, 4, rowpastm, true},
        {"one pattern in the first columns alone", true, false, 0, none, false},
        {"full scales of no zero, one pattern in the first columns alone", true, false, 4, none, false},
        {"J1 scaled alone", false, false, 5, none, false},
        {"J1 scaled alone, the same arrays", true, true, 5, none, false},
        {"J2 scaled alone", false, false, 6, none, false},
        {"J1 scaled alone, a row past the rows of J2", false, false, 5, rowpastm, true},
        {"J2 scaled alone, a row past the rows of J1", false, false, 6, rowpastm, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool searched = strstr(c.what, "searched") != nullptr;
        const Index m = searched ? 100000 : 40;
        Sparse J1 = columns(g, m, n, {0, 1, 5, 17, 39}, false), J2 = columns(g, m, n, {3, 0, 2, 40}, false);
        if (searched) J1 = columns(g, m, n, {0, 1, 2, 3, 8}, false), J2 = columns(g, m, n, {3, 0, 2}, false);
        if (c.samepattern) {
            J2 = J1;
            for (double &e : J2.pr) e = value(g);
        }
        if (strstr(c.what, "first columns alone")) {  // the last column's rows differ: other ranges sum by row
            Index last = J2.jc[n - 1];
            J2.ir.resize(last);
            J2.pr.resize(last);
            J2.ir.push_back(m - 1);
            J2.pr.push_back(value(g));
            J2.jc[n] = last + 1;
        }
        Vector v = sparsevector(g, m, searched ? 0.01 : 0.5);
        std::vector<double> dense(m), nozero(m), nozero2(m);
        std::vector<unsigned char> logical(m);
        for (Index r = 0; r < m; r++) {
            dense[r] = value(g);
            logical[r] = g() % 3 == 0;
            nozero[r] = dense[r] == 0.0 ? 1.5 : dense[r];
            nozero2[r] = value(g) == 0.0 ? -2.5 : std::uniform_real_distribution<double>(-10, 10)(g);
        }
        if (c.samepattern && c.breach == rowpastm) J2.ir[J2.jc[150]] = m;
        breach(c.inJ2 ? J2 : J1, v, c.breach, 150);
        CscMatrix A = J1.view(), B = c.samearrays ? J1.view() : J2.view();
        ConstVector full = {m, false, false, dense.data(), nullptr, nullptr};
        ConstVector bytes = {m, true, false, logical.data(), nullptr, nullptr};
        ConstVector sparse = {m, false, true, v.pr.data(), v.ir.data(), v.jc.data()};
        double minusone = -1.0, stored = 2.5, zero = 0.0;
        Index onejc[2] = {0, 1}, onerow[1] = {0};
        ConstVector onefull = {1, false, false, &minusone, nullptr, nullptr};
        ConstVector onesparse = {1, false, true, &stored, onerow, onejc};
        ConstVector every = {m, false, false, nozero.data(), nullptr, nullptr};
        ConstVector every2 = {m, false, false, nozero2.data(), nullptr, nullptr};
        ConstVector onezero = {1, false, false, &zero, nullptr, nullptr};
        const ConstVector *as[] = {nullptr, &full, &sparse, &onefull, &every, &onefull, &onezero},
                          *bs[] = {nullptr, &bytes, &full, &onesparse, &every2, &onezero, &every2};
        const ConstVector *a = as[c.scales], *b = bs[c.scales];
        auto sum = [&](CscMatrix &C, const Memory &mem, const Parallel &p) { return summatrices(A, B, a, b, C, mem, p); };
        Result one = runkernel(m, n, 1, [&](CscMatrix &C, const Memory &mem) { return sum(C, mem, onethread); });
        EXPECT_EQ(one.wellformed, c.breach == none);
        EXPECT_EQ(one.grown.size(), c.breach == none ? 1u : 0u);
        EXPECT_EQ(one.taken, one.given);
        EXPECT_EQ(one.scratch.size(), c.scales == 2 && !searched ? 1u : 0u);
        expectsameatanycount(m, n, 1, sum);
    }
}

// J(p, :) by gatherrows, on one thread.
Sparse gathered(const CscMatrix &J, const std::vector<double> &p)
{
    Sparse G;
    G.m = p.size();
    G.jc.assign(J.n + 1, 0);
    PlainMemory record;
    Memory memory = plainmemory(record);
    CscMatrix C = {G.m, J.n, 0, G.jc.data(), nullptr, nullptr};
    EXPECT_TRUE(gatherrows(J, p.data(), p.size(), C, memory, onethread));
    G.ir.assign(C.ir, C.ir + G.jc[J.n]);
    G.pr.assign(C.pr, C.pr + G.jc[J.n]);
    std::free(C.ir);
    std::free(C.pr);
    return G;
}

// The sum read through row indices is, bit for bit, the sum of the gathered
// matrices, its output grown once to the count, on every path: a map of J's
// rows where an index's nonzero elements ascend strictly (one map for both
// where both take the same rows of one size), a gather into scratch
// elsewhere, every block given back; and refused, as the gathered sum is,
// on a breach in a column, even in rows no index takes. The same at any
// thread count.
TEST(Threads, GatheredSumIsTheSumOfTheGatheredMatricesOnEveryPath)
{
    std::mt19937_64 g(35);
    // rows: the gathered count. J's rows are many more, so that no other
    // block of scratch has the bytes of a map of them.
    const Index n = 300, m1 = 1000, m2 = 900, rows = 38;
    std::vector<double> slice1, slice2, zeros, down, repeats;
    for (Index k = 0; k < rows; k++) {
        slice1.push_back(static_cast<double>(k + 3));        // rows 3 to 40 of J1
        slice2.push_back(static_cast<double>(k + 2));        // rows 2 to 39 of J2
        zeros.push_back(k % 3 ? static_cast<double>(k + 1) : 0.0);
        down.push_back(static_cast<double>(m1 - k));
        repeats.push_back(static_cast<double>(g() % 20));
    }
    std::vector<double> sortedrepeats = repeats;  // ascending, but not strictly
    std::sort(sortedrepeats.begin(), sortedrepeats.end());
    struct Case {
        const char *what;
        const std::vector<double> *p1, *p2;  // NULL: every row
        bool samearrays;                     // J2 is J1 (of m1 rows)
        int scales;                          // 0 none; 1 full and sparse; 2 logical and of one element;
                                             // 3 of one element and a 0 of one element (J1 alone)
        Breach breach;
        bool inJ2;
        int maps;  // the maps of rows taken
    };
    const Case cases[] = {
        {"two slices", &slice1, &slice2, false, 0, none, false, 2},
        {"two slices, scaled", &slice1, &slice2, false, 1, none, false, 2},
        {"ascending with zeros, logical and one element", &zeros, &slice2, false, 2, none, false, 2},
        {"a slice of J1, J2 itself of its rows", &slice1, nullptr, false, 1, none, false, 1},
        {"J1 itself, a slice of J2", nullptr, &slice2, false, 1, none, false, 1},
        {"descending and repeats, gathered first", &down, &repeats, false, 1, none, false, 0},
        {"descending, and a slice", &down, &slice2, false, 0, none, false, 1},
        {"repeats in ascending order, gathered first", &slice1, &sortedrepeats, false, 2, none, false, 1},
        {"two slices of one J", &slice1, &zeros, true, 1, none, false, 2},
        {"the same slice of one J, J1 alone", &slice1, &slice1, true, 3, none, false, 1},
        {"the same descending rows of one J, J1 alone", &down, &down, true, 3, none, false, 0},
        {"a row past the rows of J1", &slice1, &slice2, false, 0, rowpastm, false, 2},
        {"a row past the rows of J2, J1 alone", &slice1, &slice2, false, 3, rowpastm, true, 2},
        {"column starts that decrease in J2", &slice1, &slice2, false, 1, startsdecrease, true, 2},
        {"column starts that decrease in J1, gathered first", &down, &slice2, false, 1, startsdecrease, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Index> lengths = {0, 1, 5, 17, 39, 2};
        Sparse J1 = columns(g, m1, n, lengths, false), J2 = c.samearrays ? J1 : columns(g, c.p2 ? m2 : rows, n, lengths, false);
        for (double &e : J2.pr) e = value(g);
        if (!c.p1) J1 = columns(g, rows, n, lengths, false);
        Vector unused;
        breach(c.inJ2 ? J2 : J1, unused, c.breach, 150);
        CscMatrix A = J1.view(), B = c.samearrays ? J1.view() : J2.view();
        if (c.samearrays && c.breach == none) J2 = J1;  // the reference reads the same values
        std::vector<double> full(rows), nozero(rows);
        Vector v = sparsevector(g, rows, 0.5);
        std::vector<unsigned char> logical(rows);
        for (Index r = 0; r < rows; r++) {
            full[r] = value(g);
            logical[r] = g() % 3 == 0;
        }
        double two = 2.0, zero = 0.0;
        ConstVector vfull = {rows, false, false, full.data(), nullptr, nullptr};
        ConstVector vsparse = {rows, false, true, v.pr.data(), v.ir.data(), v.jc.data()};
        ConstVector vlogical = {rows, true, false, logical.data(), nullptr, nullptr};
        ConstVector vtwo = {1, false, false, &two, nullptr, nullptr}, vzero = {1, false, false, &zero, nullptr, nullptr};
        const ConstVector *as[] = {nullptr, &vfull, &vlogical, &vtwo}, *bs[] = {nullptr, &vsparse, &vtwo, &vzero};
        const ConstVector *a = as[c.scales], *b = bs[c.scales];
        RowGather g1 = {c.p1 ? c.p1->data() : nullptr, rows}, g2 = {c.p2 ? c.p2->data() : nullptr, rows};
        auto sum = [&](CscMatrix &C, const Memory &mem, const Parallel &p) {
            return summatrices(A, B, a, b, C, mem, p, c.p1 ? &g1 : nullptr, c.p2 ? &g2 : nullptr);
        };
        Result one = runkernel(rows, n, 1, [&](CscMatrix &C, const Memory &mem) { return sum(C, mem, onethread); });
        EXPECT_EQ(one.wellformed, c.breach == none);
        EXPECT_EQ(one.taken, one.given);
        EXPECT_EQ(std::count(one.scratch.begin(), one.scratch.end(), 8 * m1) +
                      std::count(one.scratch.begin(), one.scratch.end(), 8 * m2),
                  c.maps);
        expectsameatanycount(rows, n, 1, sum);
        if (c.breach != none) continue;
        EXPECT_EQ(one.grown, std::vector<Index>{one.jc.back()});
        Sparse G1 = c.p1 ? gathered(A, *c.p1) : J1, G2 = c.p2 ? gathered(B, *c.p2) : J2;
        CscMatrix GA = G1.view(), GB = G2.view();
        Result want = runkernel(rows, n, 1, [&](CscMatrix &C, const Memory &mem) {
            return summatrices(GA, GB, a, b, C, mem, onethread);
        });
        EXPECT_EQ(one.jc, want.jc);
        EXPECT_EQ(one.ir, want.ir);
        EXPECT_EQ(one.bits, want.bits);
    }
    // A gather into scratch that takes no entry still has blocks, as a
    // host's matrix of no entry has, which the sum copies from.
    Sparse none = columns(g, m1, n, {0}, false);
    CscMatrix E = none.view();
    RowGather rowsdown = {down.data(), rows};
    double two = 2.0, zero = 0.0;
    ConstVector vtwo = {1, false, false, &two, nullptr, nullptr}, vzero = {1, false, false, &zero, nullptr, nullptr};
    Result empty = runkernel(rows, n, 1, [&](CscMatrix &C, const Memory &mem) {
        return summatrices(E, E, &vtwo, &vzero, C, mem, onethread, &rowsdown, &rowsdown);
    });
    EXPECT_TRUE(empty.wellformed);
    EXPECT_EQ(empty.jc, std::vector<Index>(n + 1, 0));
    EXPECT_EQ(empty.taken, empty.given);
}

// Columns of every length the sort treats its own way, short ones placed by
// rank, those past stackmerge (left to the calling thread) through scratch
// by merge and by radix, and the scratch they take: a breach after a long
// column stops the call with the scratch of one thread.
TEST(Threads, MatVecGivesTheBitsAndTheScratchOfOneThreadOnEveryPath)
{
    std::mt19937_64 g(28);
    const Index b = 700, m1 = 4;
    const std::vector<Index> lengths = {0, 1, 3, 8, 9, insertbelow + 5, stackmerge, stackmerge + 1, 2,
                                        radixfrom + 7, 5, 2 * radixfrom, 7};
    struct Case {
        const char *what;
        bool sparse, shuffled;
        double xdensity;  // of a sparse x: of 4 rows it is mapped, of 1e6 searched
        Index xm;
        Breach breach;
        Index column;  // where the breach is
    };
    const Case cases[] = {
        {"dense x, rows ascending", false, false, 0, m1, none, 0},
        {"dense x, rows shuffled", false, true, 0, m1, none, 0},
        {"sparse x, mapped", true, true, 0.5, m1, none, 0},
        {"sparse x, searched", true, true, 0.2, 1000000, none, 0},
        {"a row past J's rows in a short column after a long one", false, true, 0, m1, rowpastm, 10},
        {"a row past J's rows in a long column after a long one", false, true, 0, m1, rowpastm, 11},
        {"column starts that decrease after a long one", false, true, 0, m1, startsdecrease, 10},
        {"sparse x, mapped, its rows descending", true, true, 0.9, m1, vrowsdescend, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Index xm = c.xm, rows = c.xm == m1 ? b * m1 : 2 * xm;
        Index bb = rows / xm;
        Sparse J = columns(g, rows, 60, lengths, c.shuffled);
        Vector x = c.sparse ? sparsevector(g, xm, c.xdensity) : Vector();
        std::vector<double> dense(xm);
        for (double &d : dense) d = value(g);
        breach(J, x, c.breach, c.column);
        ConstVector cx = c.sparse ? ConstVector{xm, false, true, x.pr.data(), x.ir.data(), x.jc.data()}
                                  : ConstVector{xm, false, false, dense.data(), nullptr, nullptr};
        CscMatrix Jv = J.view();
        expectsameatanycount(bb, Jv.n, J.jc.back(), [&](CscMatrix &C, const Memory &mem, const Parallel &p) {
            return matvecjac(Jv, cx, C, mem, p);
        });
    }
}

// Short columns of every placement, shared among the threads, and long ones
// that draw pivots, left to the calling thread: the same draws, in the same
// columns, and a breach after a long column stops the call after the same
// draws.
TEST(Threads, TransposeGivesTheBitsAndTheDrawsOfOneThreadOnEveryPath)
{
    std::mt19937_64 g(29);
    const Index d = 30, a = 100;
    const std::vector<Index> lengths = {0, 1, 5, shortcolumn, shortcolumn + 1, rankedcolumn, sortcutoff - 1,
                                        sortcutoff, 3, 40, 300, 2, 2000};
    struct Case {
        const char *what;
        bool descending;
        Breach breach;
        Index column;
    };
    const Case cases[] = {
        {"rows ascending", false, none, 0},
        {"rows descending, sorted without draws", true, none, 0},
        {"a row past J's rows in a short column after long ones", false, rowpastm, 14},
        {"a row past J's rows in a long column after long ones", false, rowpastm, 20},
        {"column starts that decrease after long ones", false, startsdecrease, 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sparse J = columns(g, d * a, 60, lengths, false);
        if (c.descending)
            for (Index i = 0; i + 1 < J.jc.size(); i++) std::reverse(J.ir.begin() + J.jc[i], J.ir.begin() + J.jc[i + 1]);
        Vector unused;
        breach(J, unused, c.breach, c.column);
        CscMatrix Jv = J.view();
        expectsameatanycount(d * a, Jv.n, J.jc.back(), [&](CscMatrix &C, const Memory &, const Parallel &p) {
            return transposerows(Jv, d, a, C, p);
        });
    }
}

// Every placement of lmatmuljac's columns (one entry; each product in turn;
// sorted, directly or keyed, on a worker's stack or, past stackmerge
// products, on the calling thread; summed through an accumulator) from an
// output that grows many times: the bits, the capacity and the growth steps
// of one thread, and its scratch, in its order, between the threaded call's
// own (the columns' products and the bitmaps before, the accumulators of
// the threads but the first after). A breach hands the call back to one
// thread once the products are found, before the bitmaps. Where exact, one
// growth step goes to the count.
TEST(Threads, LMatMulGivesTheBitsAndGrowthOfOneThreadOnEveryPath)
{
    std::mt19937_64 g(30);
    const Index am = 300, an = 200;
    struct Case {
        const char *what;
        Index nx;
        bool shuffled;  // A's rows, and so no column of one entry or laid down directly
        Breach breach;
        Index column;
        bool ina = false;  // the breach is A's, found on the threads with the products' block taken
        bool ones = false; // every column of J holds one entry: each placed single, counted by its products
    };
    // At Nx = 200 a column sums from 60000 / sumevery = 937 products: columns
    // of 60 entries (about 600 products) sort on the calling thread.
    const Case cases[] = {
        {"Nx = 200, A's rows ascending", 200, false, none, 0},
        {"Nx = 200, A's rows shuffled", 200, true, none, 0},
        {"Nx = 1, every column of 8 products or more summed", 1, false, none, 0},
        {"a row past J's rows after a long column", 200, false, rowpastm, 14},
        {"column starts that decrease", 200, false, startsdecrease, 14},
        {"a row past A's rows in a late column", 200, false, rowpastm, 150, true},
        {"A's column starts that decrease", 200, false, startsdecrease, 150, true},
        {"every column of one entry, A's rows ascending", 200, false, none, 0, false, true},
        {"every column of one entry, A's rows shuffled", 200, true, none, 0, false, true},
    };
    // From room for one entry, the first column's products outnumber the
    // free capacity and take more than one growth step.
    const std::vector<Index> lengths = {20, 0, 1, 2, 3, 5, 60, 1, 100, 7, 12, 60, 2, 40};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sparse A = columns(g, am, an, {10, 3, 15, 0, 8, 11}, c.shuffled);
        // Columns of one entry: enough of them for the bitmaps to pay.
        Sparse J = c.ones ? columns(g, c.nx * an, 400, {1}, true) : columns(g, c.nx * an, 60, lengths, true);
        Vector unused;
        breach(c.ina ? A : J, unused, c.breach, c.column);
        CscMatrix Av = A.view(), Jv = J.view();
        Index rows = c.nx * am, cap = 1;
        Result one = runkernel(rows, Jv.n, cap, [&](CscMatrix &C, const Memory &mem) {
            return lmatmuljac(Av, Jv, c.nx, C, mem, onethread);
        });
        if (c.breach == none) {
            EXPECT_GE(one.grown.size(), 2u);
        }
        // The threaded call's own blocks: the bitmaps and the accumulators
        // after the first, each of whole 64-byte lines with a line between,
        // in one block a line longer, so that it can start on a line.
        const size_t line = 64, products = (Jv.n + 1) * sizeof(Index), sums = rows * sizeof(double);
        auto lines = [&](size_t bytes, unsigned count) { return (count * ((bytes + line - 1) / line + 1) + 1) * line; };
        const size_t bitmap = (rows + 63) / 64 * sizeof(uint64_t);
        bool summing = std::find(one.scratch.begin(), one.scratch.end(), sums) != one.scratch.end();
        for (unsigned t : threadcounts) {
            SCOPED_TRACE(::testing::Message() << t << " threads");
            Parallel p = {t, 0, nullptr};
            for (bool exact : {false, true}) {
                SCOPED_TRACE(exact ? "exact" : "in steps");
                Result r = runkernel(rows, Jv.n, cap, [&](CscMatrix &C, const Memory &mem) {
                    Memory m = mem;
                    m.exact = exact;
                    return lmatmuljac(Av, Jv, c.nx, C, m, p);
                });
                std::vector<size_t> scratch = {products};
                // A breach is handed back before the bitmaps; columns all
                // placed single (one entry each, A's rows ascending) take none.
                if (c.breach == none && !(c.ones && !c.shuffled)) scratch.push_back(lines(bitmap, t));
                scratch.insert(scratch.end(), one.scratch.begin(), one.scratch.end());
                if (summing && r.wellformed) scratch.push_back(lines(sums, t - 1));
                EXPECT_EQ(r.taken, r.given);
                if (!exact || !r.wellformed) {
                    EXPECT_EQ(r.scratch, scratch);
                    r.scratch = one.scratch;
                    r.taken = one.taken;
                    r.given = one.given;
                    EXPECT_EQ(r, one);
                    continue;
                }
                Index count = one.jc.back();
                EXPECT_EQ(r.grown, std::vector<Index>(count > cap, count));
                EXPECT_EQ(r.nzmax, std::max(count, cap));
                EXPECT_EQ(r.jc, one.jc);
                EXPECT_EQ(r.ir, one.ir);
                EXPECT_EQ(r.bits, one.bits);
            }
        }
    }
}

// A sorted column whose products exactly fill the free capacity is placed
// in it by one thread, which takes no scratch for them; one more product and
// it takes scratch, as it does where the products outnumber the free
// capacity but, meeting on rows, their count does not. A threaded call takes
// the same, besides its own.
TEST(Threads, LMatMulTakesOneThreadsScratchWhereASortedColumnFillsTheFreeCapacity)
{
    std::mt19937_64 g(32);
    const Index am = 300, an = 200, nx = 200, rows = nx * am;
    Sparse A = columns(g, am, an, {10}, false);
    // Column 0: 60 products, sorted (not summed); the others fewer, and
    // enough of them for the bitmaps to pay.
    Sparse J = columns(g, nx * an, 90, {6, 1, 2, 3}, true);
    // The same with column 0's six entries in block 0 of X, so that its
    // products meet on A's rows.
    Sparse meet = J;
    for (Index e = 0; e < 6; e++) meet.ir[e] = e * 30 * nx;
    const Index products = 60;
    ASSERT_GE(products, sortfrom);
    ASSERT_FALSE(summingpays(rows, products));
    for (bool meeting : {false, true}) {
        CscMatrix Av = A.view(), Jv = meeting ? meet.view() : J.view();
        Result counted = runkernel(rows, Jv.n, products, [&](CscMatrix &C, const Memory &mem) {
            return lmatmuljac(Av, Jv, nx, C, mem, onethread);
        });
        Index first = counted.jc[1];  // column 0's count
        ASSERT_EQ(first < products, meeting);
        std::vector<Index> caps = {products, products - 1};
        if (meeting) caps = {first};
        for (Index cap : caps) {
            SCOPED_TRACE(::testing::Message() << (meeting ? "products meeting, " : "") << "capacity " << cap);
            Result one = runkernel(rows, Jv.n, cap, [&](CscMatrix &C, const Memory &mem) {
                return lmatmuljac(Av, Jv, nx, C, mem, onethread);
            });
            bool scratch = cap < products;  // and no other column takes as much
            EXPECT_EQ(std::count(one.scratch.begin(), one.scratch.end(), products * sizeof(Index)), scratch ? 2 : 0);
            Parallel p = {2, 0, nullptr};
            Result r = runkernel(rows, Jv.n, cap, [&](CscMatrix &C, const Memory &mem) {
                return lmatmuljac(Av, Jv, nx, C, mem, p);
            });
            const size_t words = (rows + 63) / 64 * sizeof(uint64_t), bitmap = (2 * ((words + 63) / 64 + 1) + 1) * 64;
            std::vector<size_t> expected = {(Jv.n + 1) * sizeof(Index), bitmap};
            expected.insert(expected.end(), one.scratch.begin(), one.scratch.end());
            EXPECT_EQ(r.scratch, expected);
            r.scratch = one.scratch;
            r.taken = one.taken;
            r.given = one.given;
            EXPECT_EQ(r, one);
        }
    }
}

// Where one thread asks whether to stop: every kernel's one-thread path asks
// once its work passes pollevery, and stops at the answer; so does a threaded
// call, and lmatmulcount.
int asked = 0;
bool stopat(void)
{
    asked++;
    return true;
}

// Every way gatherrows finds rows, counted and filled on the threads: a
// slice, permutations, repeats in and out of order whose long columns are
// sorted on the calling thread through scratch, rows searched; and breaches
// after a long column, which stop the call with the scratch of one thread.
TEST(Threads, GatherRowsGivesTheBitsAndTheScratchOfOneThreadOnEveryPath)
{
    std::mt19937_64 g(34);
    const Index m = 3000;
    const std::vector<Index> lengths = {0, 1, 4, 9, stackmerge / 2 + 1, 3, radixfrom, 2, 17};
    std::vector<double> slice, all, twice, some, repeats, far = {1, 2999, 3000, 1, 0};
    for (Index r = 2; r < m; r++) slice.push_back(static_cast<double>(r));
    for (Index r = 1; r <= m; r++) all.push_back(static_cast<double>(r));
    std::shuffle(all.begin(), all.end(), g);
    for (Index r = 0; r < 2 * m; r++) twice.push_back(static_cast<double>(m - r / 2));  // long columns double and descend
    some.assign(all.begin(), all.begin() + m / 2);
    for (Index r = 0; r < 3 * m; r++) repeats.push_back(static_cast<double>(g() % (m + 1)));
    struct Case {
        const char *what;
        const std::vector<double> *p;
        Breach breach;
        Index column;
        bool sorted;
    };
    const Case cases[] = {
        {"a slice", &slice, none, 0, false},
        {"every row, shuffled", &all, none, 0, false},
        {"half the rows, shuffled", &some, none, 0, false},
        {"every row twice, descending", &twice, none, 0, false},
        {"repeats and zeros, shuffled", &repeats, none, 0, false},
        {"repeats and zeros, sorted", &repeats, none, 0, true},
        {"rows far apart for their count", &far, none, 0, false},
        {"a row past J's rows after a long column", &twice, rowpastm, 10, false},
        {"column starts that decrease after a long column", &twice, startsdecrease, 11, false},
        {"rows that descend after a long column, a slice", &slice, vrowsdescend, 15, false},
        {"rows that descend after a long column, shuffled", &all, vrowsdescend, 15, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sparse J = columns(g, m, 60, lengths, false);
        Vector unused;
        breach(J, unused, c.breach == vrowsdescend ? none : c.breach, c.column);
        if (c.breach == vrowsdescend) std::swap(J.ir[J.jc[c.column]], J.ir[J.jc[c.column] + 1]);
        std::vector<double> p = *c.p;
        if (c.sorted) std::sort(p.begin(), p.end());
        CscMatrix Jv = J.view();
        auto gather = [&](CscMatrix &C, const Memory &mem, const Parallel &par) {
            return gatherrows(Jv, p.data(), p.size(), C, mem, par);
        };
        Result one = runkernel(p.size(), Jv.n, 0, [&](CscMatrix &C, const Memory &mem) { return gather(C, mem, onethread); });
        EXPECT_EQ(one.wellformed, c.breach == none);
        EXPECT_EQ(one.taken, one.given);
        expectsameatanycount(p.size(), Jv.n, 0, gather);
    }
}

TEST(Threads, EveryKernelAsksWhetherToStopOnOneThreadAndOnMany)
{
    std::mt19937_64 g(33);
    const Index m = 2000;
    Sparse J = columns(g, m, 2 * pollevery / 5, {5}, false);  // twice pollevery entries
    CscMatrix Jv = J.view();
    std::vector<double> v(m, 2.0), x(20, 3.0);
    ConstVector cv = {m, false, false, v.data(), nullptr, nullptr}, cx = {20, false, false, x.data(), nullptr, nullptr};
    ConstVector short4 = {4, false, false, v.data(), nullptr, nullptr};  // broadcast to 4 rows
    Sparse row = columns(g, 1, 2 * pollevery, {1}, false);  // a broadcast's single row
    CscMatrix rowv = row.view();
    Sparse A = columns(g, 100, m / 20, {5}, false);  // Nx = 20
    CscMatrix Av = A.view();
    struct Call {
        const char *what;
        Index rows, cap;
        const CscMatrix *J;  // whose columns the output has
        std::function<bool(CscMatrix &, const Memory &, const Parallel &)> run;
    };
    const Index entries = Jv.jc[Jv.n];
    const Call calls[] = {
        {"scalerows", m, entries, &Jv, [&](CscMatrix &C, const Memory &mem, const Parallel &p) { return scalerows(cv, Jv, C, mem, p); }},
        {"scalerows, broadcast", 4, 4 * rowv.jc[rowv.n], &rowv,
         [&](CscMatrix &C, const Memory &mem, const Parallel &p) { return scalerows(short4, rowv, C, mem, p); }},
        {"matvecjac", 100, entries, &Jv, [&](CscMatrix &C, const Memory &mem, const Parallel &p) { return matvecjac(Jv, cx, C, mem, p); }},
        {"transposerows", m, entries, &Jv, [&](CscMatrix &C, const Memory &, const Parallel &p) { return transposerows(Jv, 40, 50, C, p); }},
        {"lmatmuljac", 20 * 100, entries + 1, &Jv, [&](CscMatrix &C, const Memory &mem, const Parallel &p) { return lmatmuljac(Av, Jv, 20, C, mem, p); }},
        {"gatherrows", m, 0, &Jv, [&](CscMatrix &C, const Memory &mem, const Parallel &p) { return gatherrows(Jv, x.data(), 20, C, mem, p); }},
        {"summatrices", m, 1, &Jv, [&](CscMatrix &C, const Memory &mem, const Parallel &p) { return summatrices(Jv, Jv, nullptr, nullptr, C, mem, p); }},
        {"lmatmulcount", 20 * 100, 1, &Jv, [&](CscMatrix &C, const Memory &mem, const Parallel &p) {
             Index count;
             lmatmulcount(Av, Jv, 20, C.m, mem, p, count);
             return false;
         }},
    };
    for (const Call &c : calls) {
        for (unsigned threads : {1u, 3u}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << threads << " threads");
            asked = 0;
            Parallel p = {threads, 0, stopat};
            Result r = runkernel(c.rows, c.J->n, c.cap, [&](CscMatrix &C, const Memory &mem) { return c.run(C, mem, p); });
            EXPECT_FALSE(r.wellformed);
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(r.taken, r.given);
        }
    }
}

// The sizes of the threads' blocks, which wrap for outputs of many rows:
// false and SIZE_MAX, which no memory gives, where they do.
TEST(ThreadSizes, CheckedSizesAreFalseWhereTheyWrap)
{
    size_t bytes;
    EXPECT_TRUE(arraybytes(10, 8, bytes));
    EXPECT_EQ(bytes, 80u);
    EXPECT_FALSE(arraybytes(Index(1) << 61, 8, bytes));
    EXPECT_EQ(bytes, SIZE_MAX);
    EXPECT_FALSE(arraybytes(~Index(0), 1 + 1, bytes));
    EXPECT_TRUE(linedbytes(1, 2, bytes));
    EXPECT_EQ(bytes, (2 * 16 + 8) * 8u);
    EXPECT_TRUE(linedbytes(100, 0, bytes));
    EXPECT_EQ(bytes, 64u);
    // The bitmaps of an output of 2^58 rows at 64 threads, 2^52 words each,
    // take 2^61 bytes and more (as bits, the count wrapped); of 2^58 words
    // each, the bytes wrap.
    EXPECT_TRUE(linedbytes(Index(1) << 52, 64, bytes));
    EXPECT_EQ(bytes, ((Index(1) << 52) + 8) * 64 * 8 + 64);
    EXPECT_FALSE(linedbytes(Index(1) << 58, 64, bytes));
    EXPECT_EQ(bytes, SIZE_MAX);
    EXPECT_FALSE(linedbytes(maxentries, 2, bytes));
    EXPECT_FALSE(linedbytes(~Index(0) - 3, 1, bytes));
    EXPECT_FALSE(linedbytes(maxentries - 16, 1, bytes));
}

// A of 2^28 by 2 with one column of 2^28 entries, J of 2^26 entries all in
// A's other, empty, column, Nx = 2^30, at 64 threads: the estimate of the
// work says a bitmap of the output's 2^58 rows pays, whose 64 copies' size
// wraps; the products found say it does not, and one thread places the call
// having taken nothing else. The inputs are zero pages, read but never
// written.
TEST(ThreadSizes, ACallWhoseBitmapsWouldWrapIsPlacedByOneThread)
{
    const Index arows = Index(1) << 28, along = Index(1) << 28, jentries = Index(1) << 26, nx = Index(1) << 30;
    auto zeros = [](Index bytes) {
        void *p = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANON | MAP_NORESERVE, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    };
    void *air = zeros(along * 8), *apr = zeros(along * 8), *jir = zeros(jentries * 8), *jpr = zeros(jentries * 8);
    if (!air || !apr || !jir || !jpr) GTEST_SKIP() << "no address space for the zero pages";
    std::vector<Index> ajc = {0, 0, along}, jjc;
    const Index jn = Index(1) << 16;
    for (Index i = 0; i <= jn; i++) jjc.push_back(i * (jentries / jn));
    CscMatrix A = {arows, 2, along, ajc.data(), static_cast<Index *>(air), static_cast<double *>(apr)};
    CscMatrix J = {nx * 2, jn, jentries, jjc.data(), static_cast<Index *>(jir), static_cast<double *>(jpr)};
    Parallel p = {maxthreads, 0, nullptr};
    Result r = runkernel(nx * arows, jn, 1, [&](CscMatrix &C, const Memory &mem) { return lmatmuljac(A, J, nx, C, mem, p); });
    for (void *block : {air, apr}) munmap(block, along * 8);
    for (void *block : {jir, jpr}) munmap(block, jentries * 8);
    EXPECT_TRUE(r.wellformed);
    EXPECT_EQ(r.jc, std::vector<Index>(jn + 1, 0));
    EXPECT_EQ(r.scratch, std::vector<size_t>{(jn + 1) * sizeof(Index)});
    EXPECT_TRUE(r.grown.empty());
}

// The thread count a call gets: bounded by its ranges and by its least
// work, and one thread where those leave no more.
TEST(Threads, ACallGetsNoMoreThreadsThanItsWorkAndRangesAllow)
{
    EXPECT_EQ(threadsfor(Parallel{8, 0, nullptr}, 0, rangecount(3)), 3u);
    EXPECT_EQ(threadsfor(Parallel{8, 100, nullptr}, 799, rangecount(1000)), 7u);
    EXPECT_EQ(threadsfor(Parallel{8, 100, nullptr}, 199, rangecount(1000)), 1u);
    EXPECT_EQ(threadsfor(Parallel{maxthreads + 10, 0, nullptr}, 1, rangecount(100000)), maxthreads);
    EXPECT_EQ(rangecount(0), 1u);
    EXPECT_EQ(rangecount(100000), mostranges);
}


// The runner on its own: every range runs once, on a thread that its worker
// index names alone (0 the calling thread, each index below the threads).
struct Claims {
    std::vector<std::atomic<int>> runs;
    std::vector<std::atomic<pthread_t>> owner;
    std::atomic<bool> shared{false};
    pthread_t caller;
    unsigned threads;
    Claims(Index ranges, unsigned count) : runs(ranges), owner(count), caller(pthread_self()), threads(count)
    {
        for (auto &o : owner) o.store(pthread_t());
    }
};

void claim(void *context, Index r, unsigned worker)
{
    Claims &c = *static_cast<Claims *>(context);
    c.runs[r]++;
    if (worker >= c.threads || (worker == 0) != pthread_equal(pthread_self(), c.caller)) {
        c.shared = true;
        return;
    }
    pthread_t expected = pthread_t(), self = pthread_self();
    if (!c.owner[worker].compare_exchange_strong(expected, self) && !pthread_equal(expected, self)) c.shared = true;
}

TEST(Threads, EveryRangeRunsOnceOnTheWorkerItsIndexNames)
{
    for (unsigned threads : {1u, 2u, 7u, maxthreads}) {
        for (Index ranges : {Index(1), Index(5), mostranges, Index(10000)}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, " << ranges << " ranges");
            Claims c(ranges, threads);
            EXPECT_TRUE(runranges(threads, ranges, claim, &c, nullptr));
            for (Index r = 0; r < ranges; r++) ASSERT_EQ(c.runs[r].load(), 1) << "range " << r;
            EXPECT_FALSE(c.shared.load());
        }
    }
}

// A crew's steps, each with its own thread count: every range of a step runs
// once, on a worker below the step's count (the calling thread 0), and a
// worker index names one thread across the steps, as the crew is made once;
// after the step marked last, a step runs on the calling thread alone. The
// calling thread holds each step until a worker has run a range of it, so
// that the workers cannot all sit it out.
struct Steps {
    std::vector<unsigned> threads;  // of each step
    std::vector<bool> last;
    Index ranges;
    std::vector<std::vector<std::atomic<int>>> runs;
    std::vector<std::atomic<bool>> byworker;  // a worker ran a range of the step
    std::vector<std::atomic<pthread_t>> owner;
    std::atomic<bool> wrong{false};
    std::vector<bool> done;
    pthread_t caller = pthread_self();
    unsigned step = 0;
    Steps(std::vector<unsigned> t, std::vector<bool> l, Index r)
        : threads(t), last(l), ranges(r), runs(t.size()), byworker(t.size()), owner(maxthreads), done(t.size())
    {
        for (auto &v : runs) v = std::vector<std::atomic<int>>(r);
        for (auto &o : owner) o.store(pthread_t());
        for (auto &b : byworker) b.store(false);
    }
};

void steprange(void *context, Index r, unsigned worker)
{
    Steps &s = *static_cast<Steps *>(context);
    s.runs[s.step][r]++;
    bool alone = s.step > 0 && s.last[s.step - 1];
    if (worker >= s.threads[s.step] || (worker == 0) != pthread_equal(pthread_self(), s.caller) || (alone && worker)) {
        s.wrong = true;
        return;
    }
    if (worker) s.byworker[s.step] = true;
    // Held until a worker runs one, where there are workers to run one.
    if (!worker && r == 0 && s.threads[s.step] > 1 && !alone)
        while (!s.byworker[s.step].load()) sched_yield();
    pthread_t expected = pthread_t(), self = pthread_self();
    if (!s.owner[worker].compare_exchange_strong(expected, self) && !pthread_equal(expected, self)) s.wrong = true;
}

void runsteps(Crew &crew, void *context)
{
    Steps &s = *static_cast<Steps *>(context);
    for (s.step = 0; s.step < s.threads.size(); s.step++)
        s.done[s.step] = runstep(crew, s.threads[s.step], s.ranges, steprange, &s, nullptr, s.last[s.step]);
}

TEST(Threads, ACrewRunsEachStepsRangesOnceOnTheWorkersItsCountAllows)
{
    for (Index ranges : {Index(3), mostranges, Index(5000)}) {
        SCOPED_TRACE(::testing::Message() << ranges << " ranges");
        Steps s({7, 3, 1, 7, 5, 4}, {false, false, false, false, true, false}, ranges);
        withcrew(7, runsteps, &s);
        for (size_t k = 0; k < s.threads.size(); k++) {
            EXPECT_TRUE(s.done[k]) << "step " << k;
            for (Index r = 0; r < ranges; r++) ASSERT_EQ(s.runs[k][r].load(), 1) << "step " << k << ", range " << r;
        }
        EXPECT_FALSE(s.wrong.load());
        EXPECT_TRUE(s.byworker[0].load() && s.byworker[1].load() && s.byworker[4].load());
        EXPECT_FALSE(s.byworker[5].load());  // after the last step
    }
}

// A stop: each worker holds its range until the calling thread has been told
// to stop after its own first range and sleeps joining the workers, which it
// does only once the stop is stored; then no thread claims another. However
// the threads are scheduled, no more ranges run than one a thread; every
// range would run if the workers went on. An interrupt pending before the
// run stops it before any range.
std::atomic<bool> stopasked{false};
std::atomic<Index> rangesrun{0}, callerranges{0};
pid_t callertid;

// Go at the question before the workers are made, stop at the next.
std::atomic<int> questions{0};
bool stopnowplease()
{
    if (questions++ == 0) return false;
    stopasked = true;
    return true;
}

// Whether thread tid sleeps (state S of /proc/self/task/tid/stat, which
// follows the name in parentheses).
bool sleeping(pid_t tid)
{
    char path[64], stat[512];
    snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
    FILE *f = fopen(path, "r");
    if (!f) return false;
    size_t got = fread(stat, 1, sizeof stat - 1, f);
    fclose(f);
    stat[got] = 0;
    const char *name = strrchr(stat, ')');
    return name && name[1] == ' ' && name[2] == 'S';
}

void waitforstop(void *, Index, unsigned worker)
{
    rangesrun++;
    if (!worker) {
        callerranges++;
        return;
    }
    while (!stopasked.load()) sched_yield();
    while (!sleeping(callertid)) sched_yield();
}

TEST(Threads, NoThreadClaimsARangeOnceTheStopIsSeen)
{
    const Index ranges = 100000;
    callertid = static_cast<pid_t>(syscall(SYS_gettid));
    for (unsigned threads : {4u, 1u}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        stopasked = false;
        questions = 0;
        rangesrun = 0;
        callerranges = 0;
        EXPECT_FALSE(runranges(threads, ranges, waitforstop, nullptr, stopnowplease));
        EXPECT_TRUE(stopasked.load());
        EXPECT_EQ(callerranges.load(), 1u);
        EXPECT_LE(rangesrun.load(), threads);
        EXPECT_EQ(questions.load(), 2);
    }
    // An interrupt pending before the run: no range runs.
    stopasked = true;
    rangesrun = 0;
    asked = 0;
    EXPECT_FALSE(runranges(4, ranges, waitforstop, nullptr, stopat));
    EXPECT_EQ(rangesrun.load(), 0u);
    EXPECT_EQ(asked, 1);
}

// Signals: a worker blocks the asynchronous ones, which go to the host's
// threads, and leaves those of its own faults to the host's handler; the
// calling thread's mask comes back as it was, whatever it held.
struct Masks {
    std::atomic<int> workers{0}, blocked{0}, faultsopen{0};
};

void readmask(void *context, Index, unsigned worker)
{
    Masks &m = *static_cast<Masks *>(context);
    if (!worker) {
        while (m.workers.load() < 1) sched_yield();  // until a worker has read its mask
        return;
    }
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    m.workers++;
    bool async = true, faults = true;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGCHLD, SIGUSR1, SIGUSR2, SIGWINCH})
        async &= sigismember(&mask, s) == 1;
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) faults &= sigismember(&mask, s) == 0;
    m.blocked += async;
    m.faultsopen += faults;
}

TEST(Workers, BlockTheAsynchronousSignalsAndLeaveTheCallersMaskAsItWas)
{
    sigset_t before, custom, after;
    pthread_sigmask(SIG_BLOCK, nullptr, &before);
    sigemptyset(&custom);
    sigaddset(&custom, SIGUSR2);
    sigaddset(&custom, SIGSEGV);  // a host's own choice; its workers keep faults open anyway
    pthread_sigmask(SIG_SETMASK, &custom, nullptr);
    Masks m;
    EXPECT_TRUE(runranges(3, 8, readmask, &m, nullptr));
    pthread_sigmask(SIG_SETMASK, &before, &after);
    for (int s = 1; s < NSIG; s++) EXPECT_EQ(sigismember(&after, s), sigismember(&custom, s)) << "signal " << s;
    EXPECT_GE(m.workers.load(), 1);
    EXPECT_EQ(m.blocked.load(), m.workers.load());
    EXPECT_EQ(m.faultsopen.load(), m.workers.load());
}

// A fault in a worker reaches the host's handler: the handler of the test
// makes the page readable and counts the fault, and the read goes on.
char *faultpage;
size_t pagesize;
std::atomic<int> faults{0};
std::atomic<bool> faultoffcaller{false};
pthread_t faultcaller;

void onfault(int, siginfo_t *info, void *)
{
    char *at = static_cast<char *>(info->si_addr);
    if (at < faultpage || at >= faultpage + pagesize) _exit(3);
    mprotect(faultpage, pagesize, PROT_READ);
    faults++;
    if (!pthread_equal(pthread_self(), faultcaller)) faultoffcaller = true;
}

// A worker reads the page; the calling thread waits for that, so that the
// workers cannot find every range taken.
void fault(void *context, Index, unsigned worker)
{
    std::atomic<bool> &read = *static_cast<std::atomic<bool> *>(context);
    if (!worker) {
        while (!read.load()) sched_yield();
        return;
    }
    if (read.exchange(true)) return;
    (void)*static_cast<volatile char *>(faultpage);
}

TEST(Workers, AFaultInAWorkerReachesTheHostsHandler)
{
    pagesize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *page = mmap(nullptr, pagesize, PROT_NONE, MAP_PRIVATE | MAP_ANON, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    faultpage = static_cast<char *>(page);
    faultcaller = pthread_self();
    faults = 0;
    struct sigaction handler = {}, old;
    handler.sa_sigaction = onfault;
    handler.sa_flags = SA_SIGINFO;
    sigemptyset(&handler.sa_mask);
    sigaction(SIGSEGV, &handler, &old);
    std::atomic<bool> read{false};
    bool done = runranges(4, 64, fault, &read, nullptr);
    sigaction(SIGSEGV, &old, nullptr);
    munmap(page, pagesize);
    EXPECT_TRUE(done);
    EXPECT_EQ(faults.load(), 1);
    EXPECT_TRUE(faultoffcaller.load());
}

// Every placement of matmuljac's and rmatmuljac's columns (as laid down,
// keyed and sorted on a worker or, past stackmerge products among more rows
// than an accumulator covers, on the calling thread; summed through each
// thread's accumulator, its rows read from the bits or sorted): the answer,
// the bits, the capacity, the growth and the fresh blocks of one thread, and
// every scratch block given back (but, where exact, the fresh blocks a
// threaded call installs). A threaded call's accumulators are one
// for each thread, so their sizes are not one thread's. A breach stops the
// call at any count.
TEST(Threads, BlockProductsGiveTheBitsOfOneThreadOnEveryPath)
{
    std::mt19937_64 g(41);
    const std::vector<Index> lengths = {0, 1, 2, 5, 40, 3, 300, 1, 8, 700};
    auto same = [](Result a, const Result &b) {
        a.scratch = b.scratch;
        a.taken = b.taken;
        a.given = b.given;
        return a == b;
    };
    struct Case {
        const char *what;
        Index ma, na, q;    // A*X: A of ma by na, X of na by q; X*B: X of ma by na, B of na by q
        bool right, dense;  // X*B, B full
        Breach breach;
    };
    const Case cases[] = {
        {"A*X, few rows: summed, rows from the bits", 20, 30, 10, false, false, none},
        {"A*X, many rows: sorted, summed past the stack", 6000, 30, 40, false, false, none},
        {"A*X, more rows than an accumulator: long columns on the calling thread", summost, 4, 2, false, false, none},
        {"X*B, full B", 30, 20, 6, true, true, none},
        {"X*B, sparse B, many rows", 400, 30, 20, true, false, none},
        {"A*X, few products: placed without the count", 20, 30, 1, false, false, none},
        {"A*X, a row past J's rows", 20, 30, 10, false, false, rowpastm},
        {"X*B, column starts that decrease", 30, 20, 6, true, true, startsdecrease},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sparse A = columns(g, c.right ? c.q : c.ma, c.na, {0, 1, 3, 7, 20, 200}, false);  // a sparse B's rows as B.'
        for (double &v : A.pr) v = value(g);
        Index jrows = c.right ? c.ma * c.na : c.na * c.q, rows = c.ma * c.q;
        Sparse J = columns(g, jrows, 60, lengths, true);
        for (double &v : J.pr) v = value(g);
        Vector unused;
        breach(J, unused, c.breach, 9);
        CscMatrix Av = A.view(), Jv = J.view();
        // B of na by q, from A's columns as its rows; full: every element.
        std::vector<Index> bjc(c.q + 1, 0), bir;
        std::vector<double> bpr, bfull(c.na * c.q, 0.0);
        for (Index k = 0; c.right && k < c.na; k++)
            for (Index s = A.jc[k]; s < A.jc[k + 1]; s++) bfull[k + c.na * A.ir[s]] = A.pr[s];
        for (Index j = 0; j < c.q; j++) {
            for (Index k = 0; k < c.na; k++)
                if (bfull[k + c.na * j] != 0.0 || c.dense) bir.push_back(k), bpr.push_back(bfull[k + c.na * j]);
            bjc[j + 1] = bir.size();
        }
        ConstMatrix B = {c.na, c.q, !c.dense, bfull.data(), bjc.data(), bir.data(), bpr.data()};
        auto kernel = [&](CscMatrix &C, const Memory &mem, const Parallel &p) {
            return c.right ? rmatmuljac(Jv, B, C, mem, p) : matmuljac(Av, Jv, C, mem, p);
        };
        for (bool exact : {false, true}) {
            Result one = runkernel(rows, Jv.n, 1, [&](CscMatrix &C, const Memory &mem) { return kernel(C, mem, onethread); },
                                   exact);
            EXPECT_EQ(one.wellformed, c.breach == none);
            EXPECT_EQ(one.taken, one.given);
            for (unsigned t : threadcounts) {
                SCOPED_TRACE(::testing::Message() << t << " threads" << (exact ? ", exact" : ""));
                Parallel p = {t, 0, nullptr};
                Result many = runkernel(rows, Jv.n, 1, [&](CscMatrix &C, const Memory &mem) { return kernel(C, mem, p); }, exact);
                // Where exact and the count pays (from countfrom products, a
                // bit for each output row paying, the long columns summed),
                // the threads count each column's rows first: the output
                // grows once, to the count, and nothing is copied. Elsewhere,
                // where exact, they copy a count short of the products' room
                // into fresh blocks of the count, which the output keeps.
                Result want = one;
                Index count = one.wellformed ? one.jc.back() : 0;
                bool counted = exact && one.wellformed && rows <= summost && one.nzmax >= countfrom && one.nzmax <= countmost &&
                               mappays(rows, one.nzmax);
                bool fresh = !counted && exact && count && count < one.nzmax;
                if (counted) {
                    want.nzmax = count;
                    want.grown = {count};
                }
                if (fresh) {
                    want.nzmax = count;
                    want.installed = {count};
                }
                EXPECT_TRUE(same(many, want)) << many << " against " << want;
                EXPECT_EQ(many.taken, many.given + (fresh ? 2 : 0));
            }
        }
    }
}

}  // namespace
