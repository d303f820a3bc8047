// Entries per second of each kernel and each plug-in (through the stand-in,
// its checks off), and the ratio of each time to a memcpy of the output's
// bytes in the same run; Eigen's diagonal scaling, row permutation and sparse
// product as peers.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "host/gateway.h"
#include "pluginnames.h"
#include "kernels/kernels.h"
#include "tests/plainmemory.h"
#include "testhost/testhost.h"
#ifdef HAVE_EIGEN
#include <Eigen/SparseCore>
#endif

using testhost::Csc;

namespace {

// A derivative matrix with `per` distinct random rows in every column, or
// from per to most of them where most is given.
Csc randomjac(Index m, Index n, Index fewest, unsigned seed, Index most = 0)
{
    std::mt19937_64 g(seed);
    Csc c;
    c.m = m;
    c.n = n;
    c.jc.push_back(0);
    std::vector<Index> rows;
    for (Index j = 0; j < n; j++) {
        Index per = most > fewest ? fewest + g() % (most - fewest + 1) : fewest;
        rows.clear();
        while (rows.size() < per) {  // draw, then drop repeats
            while (rows.size() < per) rows.push_back(g() % m);
            std::sort(rows.begin(), rows.end());
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        }
        std::shuffle(rows.begin(), rows.end(), g);
        rows.resize(per);
        std::sort(rows.begin(), rows.end());
        for (Index r : rows) {
            c.ir.push_back(r);
            c.pr.push_back(static_cast<double>(g() % 1000) / 7.0 - 50.0);
        }
        c.jc.push_back(c.ir.size());
    }
    c.nzmax = c.ir.size();
    return c;
}

// The derivative matrix of a 5-point stencil on a g-by-g grid: variable j
// meets the residuals of itself and of its four neighbours.
Csc stencil(Index g)
{
    Csc c;
    c.m = c.n = g * g;
    c.jc.push_back(0);
    for (Index j = 0; j < g * g; j++) {
        Index p = j % g, q = j / g;
        if (q > 0) c.ir.push_back(j - g);
        if (p > 0) c.ir.push_back(j - 1);
        c.ir.push_back(j);
        if (p + 1 < g) c.ir.push_back(j + 1);
        if (q + 1 < g) c.ir.push_back(j + g);
        while (c.pr.size() < c.ir.size()) c.pr.push_back(c.pr.size() % 5 == 2 ? 4.0 : -1.0);
        c.jc.push_back(c.ir.size());
    }
    c.nzmax = c.ir.size();
    return c;
}

// A 7-point stencil on a g-by-g-by-g grid.
Csc stencil3(Index g)
{
    Csc c;
    c.m = c.n = g * g * g;
    c.jc.push_back(0);
    for (Index j = 0; j < c.n; j++) {
        Index p = j % g, q = j / g % g, r = j / (g * g);
        if (r > 0) c.ir.push_back(j - g * g);
        if (q > 0) c.ir.push_back(j - g);
        if (p > 0) c.ir.push_back(j - 1);
        c.ir.push_back(j);
        if (p + 1 < g) c.ir.push_back(j + 1);
        if (q + 1 < g) c.ir.push_back(j + g);
        if (r + 1 < g) c.ir.push_back(j + g * g);
        while (c.pr.size() < c.ir.size()) c.pr.push_back(c.pr.size() % 7 == 3 ? 6.0 : -1.0);
        c.jc.push_back(c.ir.size());
    }
    c.nzmax = c.ir.size();
    return c;
}

// The identity: the derivative matrix of an independent value of n elements.
Csc identity(Index n)
{
    Csc c;
    c.m = c.n = n;
    for (Index j = 0; j <= n; j++) c.jc.push_back(j);
    for (Index j = 0; j < n; j++) {
        c.ir.push_back(j);
        c.pr.push_back(1.0);
    }
    c.nzmax = n;
    return c;
}

// A tridiagonal n-by-n matrix.
Csc tridiagonal(Index n)
{
    Csc c;
    c.m = c.n = n;
    c.jc.push_back(0);
    for (Index j = 0; j < n; j++) {
        for (Index r = j ? j - 1 : 0; r <= j + 1 && r < n; r++) {
            c.ir.push_back(r);
            c.pr.push_back(r == j ? 2.0 : -1.0);
        }
        c.jc.push_back(c.ir.size());
    }
    c.nzmax = c.ir.size();
    return c;
}

// Columns of given rows, values 1..k.
Csc fromrows(Index m, const std::vector<std::vector<Index>> &cols)
{
    Csc c;
    c.m = m;
    c.n = cols.size();
    c.jc.push_back(0);
    for (auto &col : cols) {
        for (Index r : col) {
            c.ir.push_back(r);
            c.pr.push_back(1.0 + static_cast<double>(c.ir.size() % 97));
        }
        c.jc.push_back(c.ir.size());
    }
    c.nzmax = c.ir.size();
    return c;
}

CscMatrix view(Csc &c) { return CscMatrix{c.m, c.n, c.nzmax, c.jc.data(), c.ir.data(), c.pr.data()}; }

// An output of room for cap entries, from malloc so that a kernel may grow it
// through the plain memory.
struct Output {
    std::vector<Index> jc;
    CscMatrix c;
    Output(Index m, Index n, Index cap) : jc(n + 1)
    {
        c = CscMatrix{m, n, cap, jc.data(), static_cast<Index *>(std::malloc(cap * 8)),
                      static_cast<double *>(std::malloc(cap * 8))};
        std::memset(c.ir, 0, cap * 8);
        std::memset(c.pr, 0, cap * 8);
    }
    ~Output()
    {
        std::free(c.ir);
        std::free(c.pr);
    }
};

double memcpyseconds(size_t bytes)
{
    static std::map<size_t, double> cache;
    if (cache.count(bytes)) return cache[bytes];
    std::vector<char> a(bytes + 1, 1), b(bytes + 1, 0);
    double best = 1e9;
    for (int k = 0; k < 5; k++) {
        auto t0 = std::chrono::steady_clock::now();
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return cache[bytes] = best;
}

// Times f per iteration; entries is the larger of the input's and the
// output's count, the bytes a kernel must at least move.
template <class F>
void timed(benchmark::State &state, Index entries, F f)
{
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(s);
        total += s;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
    state.counters["x_memcpy"] = total / static_cast<double>(state.iterations()) / memcpyseconds(entries * 16);
}

// The shapes, built once.
struct Shapes {
    Csc typical = randomjac(1000000, 1000000, 5, 1);   // 1e6 by 1e6, 5 entries a column
    std::vector<double> v = std::vector<double>(1000000);
    std::vector<unsigned char> vl = std::vector<unsigned char>(1000000);
    Csc vs = randomjac(1000000, 1, 200000, 2);         // a sparse v of 2e5 entries
    Csc row = randomjac(1, 10000, 1, 3);               // broadcast: a one-row J of 1e4 entries
    Csc mergej = randomjac(400000, 500000, 5, 4);      // the sparse-v merge: 4e5 rows, 5e5 columns
    Csc mergev = randomjac(400000, 1, 80000, 5);       //   and a v of 8e4 entries
    Csc longcols = randomjac(1000000, 100, 50000, 6);  // 100 columns of 5e4 entries
    Csc a = randomjac(1000, 1000, 10, 7);              // a 1000 by 1000 A of 1% density
    Csc grid = stencil(1000);                           // a 5-point stencil on a 1000-by-1000 grid
    Csc eye = identity(1000000);                        // an independent 1000-by-1000 value
    Csc tri = tridiagonal(1000);                        // a tridiagonal 1000 by 1000 A
    Csc a2 = randomjac(300, 400, 6, 12);                // a 300 by 400 A of 2%
    Csc j2 = randomjac(400000, 500000, 8, 13);          //   and a J of 4e5 rows, 5e5 columns, 8 a column
    Csc interleave, descend, anti, antij;
    Shapes()
    {
        std::mt19937_64 g(8);
        for (Index k = 0; k < v.size(); k++) {
            v[k] = static_cast<double>(g() % 1000) / 3.0;
            vl[k] = g() % 2;
        }
        // matvec, b = 1.6e5 and two blocks of x: block 0 weights the even rows,
        // block 1 the odd ones, so every entry of block 1 lands between two.
        std::vector<Index> rows;
        const Index b = 160000;
        for (Index r = 0; r < b; r += 2) rows.push_back(r);
        for (Index r = 1; r < b; r += 2) rows.push_back(b + r);
        interleave = fromrows(2 * b, {rows});
        // matvec, b = 1e5 and 1000 blocks: each block's rows lie below all
        // of the blocks before it.
        rows.clear();
        const Index bd = 100000, blocks = 1000, per = bd / blocks;
        for (Index k = 0; k < blocks; k++)
            for (Index r = (blocks - 1 - k) * per; r < (blocks - k) * per; r++) rows.push_back(k * bd + r);
        descend = fromrows(bd * blocks, {rows});
        // lmatmul: an anti-diagonal A, so a column of J in ascending rows gives
        // products in descending output rows.
        const Index na = 100000;
        std::vector<std::vector<Index>> acols(na);
        for (Index k = 0; k < na; k++) acols[k] = {na - 1 - k};
        anti = fromrows(na, acols);
        rows.resize(na);
        std::iota(rows.begin(), rows.end(), 0);
        antij = fromrows(na, {rows});
    }
};

Shapes &shapes()
{
    static Shapes s;
    return s;
}

Index countrowscale(const ConstVector &v, Csc &J, Index cap, const Memory &memory)
{
    Output out(v.m, J.n, cap);
    scalerows(v, view(J), out.c, memory, onethread);
    return out.jc[J.n];
}

void rowscalebench(benchmark::State &state, int kind, unsigned threads = 1)
{
    Shapes &s = shapes();
    Csc &J = kind == 3 ? s.row : kind == 4 ? s.mergej : kind == 5 ? s.grid : s.typical;
    bool sparse = kind == 1 || kind == 4;
    ConstVector v{J.m, kind == 2, sparse, s.v.data(), nullptr, nullptr};
    if (sparse) {  // the kernel looks v's rows up in a position map or searches them
        Csc &vs = kind == 4 ? s.mergev : s.vs;
        v.x = vs.pr.data();
        v.ir = vs.ir.data();
        v.jc = vs.jc.data();
    }
    if (kind == 2) v.x = s.vl.data();
    if (kind == 3) v.m = 1000;
    Index cap = kind == 3 ? 1000 * J.jc[J.n] : J.jc[J.n];
    Output out(v.m, J.n, cap);
    CscMatrix Jv = view(J);
    PlainMemory record;
    Memory memory = plainmemory(record);
    Parallel parallel = {threads, leastwork, nullptr};
    timed(state, countrowscale(v, J, cap, memory), [&] { scalerows(v, Jv, out.c, memory, parallel); });
}

void transposebench(benchmark::State &state, int kind, unsigned threads = 1)
{
    static Csc sixty = randomjac(1000000, 60, 10000, 14);  // 60 columns of 1e4 entries
    static Csc medium = randomjac(1000000, 200000, 9, 15, 17);  // 9 to 17 entries a column
    Csc &J = kind == 1 ? shapes().longcols : kind == 2 ? shapes().grid : kind == 3 ? sixty
           : kind == 4 ? medium : shapes().typical;
    Output out(J.m, J.n, J.jc[J.n]);
    CscMatrix Jv = view(J);
    Parallel parallel = {threads, leastwork, nullptr};
    timed(state, J.jc[J.n], [&] { transposerows(Jv, 1000, J.m / 1000, out.c, parallel); });
}

void matvecbench(benchmark::State &state, int kind, unsigned threads = 1)
{
    Shapes &s = shapes();
    static Csc grid3 = stencil3(100);
    Csc &J = kind == 2 ? s.longcols : kind == 3 ? s.interleave : kind == 4 ? s.descend : kind == 5 ? s.grid
           : kind == 6 ? grid3 : s.typical;
    Index m1 = kind == 3 ? 2 : kind == 6 ? 100 : 1000, b = J.m / m1;
    ConstVector x{m1, false, false, s.v.data(), nullptr, nullptr};
    std::vector<Index> xir, xjc;
    std::vector<double> xpr;
    if (kind == 1) {  // a sparse x storing every other row
        for (Index k = 0; k < m1; k += 2) {
            xir.push_back(k);
            xpr.push_back(s.v[k]);
        }
        xjc = {0, xir.size()};
        x = ConstVector{m1, false, true, xpr.data(), xir.data(), xjc.data()};
    }
    Output out(b, J.n, J.jc[J.n]);
    CscMatrix Jv = view(J);
    PlainMemory record;
    Memory memory = plainmemory(record);
    Parallel parallel = {threads, leastwork, nullptr};
    timed(state, J.jc[J.n], [&] { matvecjac(Jv, x, out.c, memory, parallel); });
}

void lmatmulbench(benchmark::State &state, int kind, unsigned threads = 1)
{
    Shapes &s = shapes();
    static Csc typicalj = randomjac(1000000, 100000, 5, 9);  // Nx = 1000
    static Csc longj = randomjac(1000000, 100, 10000, 10);
    static Csc vectorj = randomjac(1000, 100000, 5, 11);  // Nx = 1: A times a vector value
    // A of 1e6 by 2 with one entry a column, J of one column with rows b and
    // b + Nx for b up to 6e4: Nx = 1e10 gives output rows of 1e16, whose keys
    // (rows times the column's 1.2e5 entries) pass 2^64; Nx = 1e6 does not.
    static Csc wideA = fromrows(1000000, {{0}, {1}});
    static Csc widej[2];
    for (int w = 0; w < 2 && (kind == 5 || kind == 6); w++)
        if (widej[w].n == 0) {
            Index nxw = w ? 10000000000ull : 1000000;
            std::vector<Index> rows;
            for (Index b = 1; b <= 60000; b++) rows.push_back(b);
            for (Index b = 1; b <= 60000; b++) rows.push_back(b + nxw);
            widej[w] = fromrows(2 * nxw, {rows});
        }
    // Skewed: A of 1000 by 1000 whose first 10 columns are dense and the
    // others hold 2 entries, Nx = 100; J of 2e5 columns of 5 entries, the
    // first 2000 meeting A's dense columns in one block of X (5000 products
    // onto 1000 rows each, summed), the rest its sparse ones: 1% of J's
    // entries make 83% of the products, which ranges cut by entries or by
    // output count leave to one thread.
    static Csc skewA, skewJ;
    if (kind == 8 && skewJ.n == 0) {
        std::mt19937_64 g(16);
        std::vector<std::vector<Index>> acols(1000), jcols(200000);
        for (Index k = 0; k < 1000; k++) {
            if (k < 10) {
                for (Index r = 0; r < 1000; r++) acols[k].push_back(r);
            } else {
                Index r = g() % 999;
                acols[k] = {r, r + 1};
            }
        }
        for (Index j = 0; j < jcols.size(); j++) {
            Index b = g() % 100;
            for (Index e = 0; e < 5; e++) {
                Index k = j < 2000 ? 2 * e : 10 + (j * 5 + e) % 990;
                jcols[j].push_back(k * 100 + (j < 2000 ? b : g() % 100));
            }
            std::sort(jcols[j].begin(), jcols[j].end());
            jcols[j].erase(std::unique(jcols[j].begin(), jcols[j].end()), jcols[j].end());
        }
        skewA = fromrows(1000, acols);
        skewJ = fromrows(100000, jcols);
    }
    Csc &A = kind == 2 ? s.anti : kind == 3 ? s.tri : kind == 4 ? s.a2 : kind == 5 || kind == 6 ? wideA
           : kind == 8 ? skewA : s.a;
    Csc &J = kind == 0 ? typicalj : kind == 1 ? longj : kind == 2 ? s.antij : kind == 3 ? s.eye
           : kind == 5 ? widej[1] : kind == 6 ? widej[0] : kind == 7 ? vectorj : kind == 8 ? skewJ : s.j2;
    Index nx = J.m / A.n;
    Index count;
    PlainMemory record;
    Memory memory = plainmemory(record);
    {
        Output probe(nx * A.m, J.n, J.jc[J.n] + 1);
        lmatmuljac(view(A), view(J), nx, probe.c, memory, onethread);  // grown blocks stay in probe.c, freed with it
        count = probe.jc[J.n];
    }
    Output out(nx * A.m, J.n, count);  // room enough: no growth inside the timing
    CscMatrix Av = view(A), Jv = view(J);
    Parallel parallel = {threads, leastwork, nullptr};
    timed(state, std::max(count, J.jc[J.n]), [&] { lmatmuljac(Av, Jv, nx, out.c, memory, parallel); });
}

// The plug-ins as the host calls them, on the typical shape.
testhost::MexFunction plugin(const char *name)
{
    std::string path = std::string(PLUGIN_DIR) + "/" + name + ".mexa64";
    void *h = dlopen(path.c_str(), RTLD_NOW);
    return h ? reinterpret_cast<testhost::MexFunction>(dlsym(h, "mexFunction")) : nullptr;
}

void pluginbench(benchmark::State &state, const char *name)
{
    Shapes &s = shapes();
    static mxArray *J = testhost::sparse(s.typical);
    static mxArray *v = testhost::dense(s.v.size(), 1, s.v);
    static mxArray *x = testhost::dense(1000, 1, std::vector<double>(s.v.begin(), s.v.begin() + 1000));
    static mxArray *d = testhost::scalar(1000.0);
    static mxArray *A = testhost::sparse(s.a);
    static Csc lj = randomjac(1000000, 100000, 5, 9);
    static mxArray *L = testhost::sparse(lj);
    std::string n = name;
    std::vector<const mxArray *> in = n == "jac_rowscale" ? std::vector<const mxArray *>{v, J}
                                      : n == "jac_transpose" ? std::vector<const mxArray *>{J, d}
                                      : n == "jac_matvec"    ? std::vector<const mxArray *>{J, x}
                                                             : std::vector<const mxArray *>{A, L};
    testhost::MexFunction f = plugin(name);
    testhost::Options unchecked;
    unchecked.checks = false;
    Index count = testhost::call(f, in, unchecked).out.nzmax;
    timed(state, count, [&] { testhost::call(f, in, unchecked); });
}

#ifdef HAVE_EIGEN
typedef Eigen::SparseMatrix<double, Eigen::ColMajor, int64_t> Sparse;

Sparse toeigen(const Csc &c)
{
    Sparse s(static_cast<int64_t>(c.m), static_cast<int64_t>(c.n));
    std::vector<Eigen::Triplet<double, int64_t>> t;
    for (Index j = 0; j < c.n; j++)
        for (Index p = c.jc[j]; p < c.jc[j + 1]; p++)
            t.emplace_back(static_cast<int64_t>(c.ir[p]), static_cast<int64_t>(j), c.pr[p]);
    s.setFromTriplets(t.begin(), t.end());
    return s;
}

void eigenbench(benchmark::State &state, int kind)
{
    Shapes &s = shapes();
    static Sparse J = toeigen(s.typical), A = toeigen(s.a), J1 = toeigen(randomjac(1000, 100000, 5, 11));
    static Eigen::VectorXd v = Eigen::Map<Eigen::VectorXd>(s.v.data(), static_cast<int64_t>(s.v.size()));
    Sparse out;
    if (kind == 0) {
        timed(state, static_cast<Index>(J.nonZeros()), [&] { out = v.asDiagonal() * J; });
    } else if (kind == 1) {
        Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int64_t> p(static_cast<int64_t>(J.rows()));
        for (int64_t e = 0; e < J.rows(); e++) p.indices()[e] = (e % 1000) * (J.rows() / 1000) + e / 1000;
        timed(state, static_cast<Index>(J.nonZeros()), [&] { out = p * J; });
    } else {
        out = A * J1;
        timed(state, static_cast<Index>(out.nonZeros()), [&] { out = A * J1; });
    }
}
#endif

void registerall()
{
    auto add = [](const std::string &name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    add("scalerows/typical/dense", [](benchmark::State &s) { rowscalebench(s, 0); });
    add("scalerows/typical/sparse", [](benchmark::State &s) { rowscalebench(s, 1); });
    add("scalerows/typical/logical", [](benchmark::State &s) { rowscalebench(s, 2); });
    add("scalerows/broadcast", [](benchmark::State &s) { rowscalebench(s, 3); });
    add("scalerows/sparse-merge", [](benchmark::State &s) { rowscalebench(s, 4); });
    add("scalerows/stencil/dense", [](benchmark::State &s) { rowscalebench(s, 5); });
    add("transposerows/typical", [](benchmark::State &s) { transposebench(s, 0); });
    add("transposerows/long", [](benchmark::State &s) { transposebench(s, 1); });
    add("transposerows/stencil", [](benchmark::State &s) { transposebench(s, 2); });
    add("transposerows/60-columns-of-1e4", [](benchmark::State &s) { transposebench(s, 3); });
    add("transposerows/9-to-17", [](benchmark::State &s) { transposebench(s, 4); });
    add("matvecjac/typical/dense", [](benchmark::State &s) { matvecbench(s, 0); });
    add("matvecjac/typical/sparse", [](benchmark::State &s) { matvecbench(s, 1); });
    add("matvecjac/long", [](benchmark::State &s) { matvecbench(s, 2); });
    add("matvecjac/interleave", [](benchmark::State &s) { matvecbench(s, 3); });
    add("matvecjac/descend", [](benchmark::State &s) { matvecbench(s, 4); });
    add("matvecjac/stencil", [](benchmark::State &s) { matvecbench(s, 5); });
    add("matvecjac/stencil-3d", [](benchmark::State &s) { matvecbench(s, 6); });
    add("lmatmuljac/typical", [](benchmark::State &s) { lmatmulbench(s, 0); });
    add("lmatmuljac/long", [](benchmark::State &s) { lmatmulbench(s, 1); });
    add("lmatmuljac/vector", [](benchmark::State &s) { lmatmulbench(s, 7); });
    add("lmatmuljac/descend", [](benchmark::State &s) { lmatmulbench(s, 2); });
    add("lmatmuljac/tridiagonal-identity", [](benchmark::State &s) { lmatmulbench(s, 3); });
    add("lmatmuljac/random-2pct", [](benchmark::State &s) { lmatmulbench(s, 4); });
    add("lmatmuljac/rows-past-2^64", [](benchmark::State &s) { lmatmulbench(s, 5); });
    add("lmatmuljac/rows-below-2^64", [](benchmark::State &s) { lmatmulbench(s, 6); });
    // The large shapes at 1, 2, 4, 8 and 14 threads, with the gateway's least
    // work a thread: the speed-up is the time at 1 over the time at each.
    for (unsigned t : {1u, 2u, 4u, 8u, 14u}) {
        std::string threads = "/threads:" + std::to_string(t);
        add("scalerows/typical/dense" + threads, [t](benchmark::State &s) { rowscalebench(s, 0, t); });
        add("scalerows/stencil/dense" + threads, [t](benchmark::State &s) { rowscalebench(s, 5, t); });
        add("transposerows/typical" + threads, [t](benchmark::State &s) { transposebench(s, 0, t); });
        add("transposerows/9-to-17" + threads, [t](benchmark::State &s) { transposebench(s, 4, t); });
        add("matvecjac/typical/dense" + threads, [t](benchmark::State &s) { matvecbench(s, 0, t); });
        add("matvecjac/stencil" + threads, [t](benchmark::State &s) { matvecbench(s, 5, t); });
        add("matvecjac/stencil-3d" + threads, [t](benchmark::State &s) { matvecbench(s, 6, t); });
        add("matvecjac/long" + threads, [t](benchmark::State &s) { matvecbench(s, 2, t); });
        add("lmatmuljac/typical" + threads, [t](benchmark::State &s) { lmatmulbench(s, 0, t); });
        add("lmatmuljac/vector" + threads, [t](benchmark::State &s) { lmatmulbench(s, 7, t); });
        add("lmatmuljac/skewed" + threads, [t](benchmark::State &s) { lmatmulbench(s, 8, t); });
    }
    for (const char *name : pluginnames)
        add(std::string("plugin/") + name, [name](benchmark::State &s) { pluginbench(s, name); });
#ifdef HAVE_EIGEN
    add("eigen/diagonal-scaling", [](benchmark::State &s) { eigenbench(s, 0); });
    add("eigen/row-permutation", [](benchmark::State &s) { eigenbench(s, 1); });
    add("eigen/sparse-product", [](benchmark::State &s) { eigenbench(s, 2); });
#endif
}

}  // namespace

int main(int argc, char **argv)
{
    registerall();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
