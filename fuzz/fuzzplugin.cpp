// A libFuzzer target for one plug-in (its mexFunction is linked in; PLUGIN
// names it). Half the inputs are host arrays of random class, storage, shape
// and content: every call must return a well-formed output or raise an error
// with a message. The other half are deep calls, whose long columns a few
// bytes describe, compared value for value with a plain reference, or, now
// and then broken, refused as malformed. The stand-in's checks and
// AddressSanitizer catch the rest.
//
// Every call runs twice, at one thread and at 2 to 7 with no least work (the
// target's callparallel stands in for the gateways' reading of the setting),
// and the two must agree bit for bit: so the threaded paths of small calls
// are fuzzed too.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <inttypes.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>

#include "fuzz/reference.h"
#include "host/gateway.h"
#include "testhost/testhost.h"

extern "C" void mexFunction(int, mxArray *[], int, const mxArray *[]);

// The threads the call in progress runs at: 1 is one thread, which makes no
// thread call; more take no least work and no interrupt, so that a call of a
// few entries shares its columns as a large one does.
static unsigned callthreads = 1;

Parallel callparallel(Index) { return callthreads == 1 ? onethread : Parallel{callthreads, 0, nullptr}; }

namespace {

Index pickrows(FuzzedDataProvider &f, bool sparse)
{
    static const Index huge[] = {Index(1) << 31, (Index(1) << 32) + 1, Index(1) << 40, Index(1) << 62,
                                 Index(1) << 63, ~Index(0)};
    if (sparse && f.ConsumeIntegralInRange(0, 15) == 0) return huge[f.ConsumeIntegralInRange<size_t>(0, 5)];
    return f.ConsumeIntegralInRange<Index>(0, 12);
}

double pickvalue(FuzzedDataProvider &f)
{
    static const double special[] = {0.0, -0.0, 1.0, 2.0, 2.9, 0.5, -3.0, 3.0, 6.0,
                                     std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL, 1e300, 1e-300};
    if (f.ConsumeBool()) return special[f.ConsumeIntegralInRange<size_t>(0, 13)];
    return f.ConsumeFloatingPoint<double>();
}

mxArray *pickarray(FuzzedDataProvider &f)
{
    int kind = f.ConsumeIntegralInRange(0, 9);  // mostly double and logical
    bool sparse = f.ConsumeBool(), complex = f.ConsumeIntegralInRange(0, 7) == 0;
    if (kind >= 6 || complex) {
        const ClassId other[] = {ClassId::Char, ClassId::Single, ClassId::Int32, ClassId::Cell};
        ClassId cls = complex ? ClassId::Double : other[kind % 4];
        return testhost::array(cls, sparse && cls == ClassId::Double, complex, f.ConsumeIntegralInRange<Index>(0, 4),
                               f.ConsumeIntegralInRange<Index>(0, 4));
    }
    bool logical = kind >= 4;
    Index m = pickrows(f, sparse), n = f.ConsumeIntegralInRange<Index>(0, 8);
    if (!sparse) {
        std::vector<double> x(m * n);
        std::vector<unsigned char> b(m * n);
        for (Index k = 0; k < m * n; k++) {
            x[k] = pickvalue(f);
            b[k] = f.ConsumeBool();
        }
        return logical ? testhost::denselogical(m, n, b) : testhost::dense(m, n, x);
    }
    std::vector<Index> jc{0}, ir;
    std::vector<double> pr;
    std::vector<unsigned char> b;
    for (Index j = 0; j < n; j++) {
        Index row = 0, count = f.ConsumeIntegralInRange<Index>(0, 6);
        for (Index k = 0; k < count && row < m; k++) {  // rows ascend strictly, below m
            Index room = m - row;
            row += f.ConsumeIntegralInRange<Index>(0, room < 4 ? room - 1 : 3);
            if (f.ConsumeIntegralInRange(0, 15) == 0 && room > 8) row = m - 1 - f.ConsumeIntegralInRange<Index>(0, 3);
            ir.push_back(row);
            pr.push_back(pickvalue(f));
            b.push_back(1);
            row++;
        }
        jc.push_back(ir.size());
    }
    // Now and then one breach of the storage rules, as another MEX file may
    // hand over: a row at or past the row count, a row repeated or out of
    // order, a first column start past 0, column starts that decrease.
    if (!ir.empty() && f.ConsumeIntegralInRange(0, 7) == 0) {
        size_t p = f.ConsumeIntegralInRange<size_t>(0, ir.size() - 1);
        size_t j = f.ConsumeIntegralInRange<size_t>(0, n - 1);
        switch (f.ConsumeIntegralInRange(0, 4)) {
        case 0: ir[p] = f.ConsumeBool() ? m : ~Index(0); break;
        case 1: ir[p] = p ? ir[p - 1] : ir[p]; break;
        case 2: if (p) std::swap(ir[p - 1], ir[p]); break;
        case 3: jc[0] = 1; break;
        default: jc[j] = jc[j + 1] + 1; break;
        }
    }
    return logical ? testhost::sparselogical(m, n, jc, ir, b) : testhost::sparse(m, n, jc, ir, pr);
}

}  // namespace

// Deep, valid calls. A column is a length (up to 30000 entries), a pattern
// and a seed. Its rows lie in blocks of B rows, row k*B + r being row r of
// block k (a column of X, a block of x, ...), and the pattern decides which
// (k, r) it holds: random, a run of consecutive rows, r descending as k
// climbs, one r repeated across blocks, or r interleaving between blocks.
std::vector<Index> patternrows(Index blocks, Index b, Index length, int pattern, std::mt19937_64 &g)
{
    std::set<Index> rows;
    Index total = blocks * b;
    length = std::min(length, total);
    Index start = g() % total;
    for (Index t = 0; rows.size() < length && t < 4 * length + 16; t++) {
        Index k = t % blocks, step = t / blocks, r;
        switch (pattern) {
        case 0: rows.insert(g() % total); continue;
        case 1: rows.insert((start + t) % total); continue;
        case 2: r = (b - 1 - step % b); break;
        case 3: r = (start + step) % b; break;
        default: r = (2 * step + (k % 2)) % b; break;
        }
        rows.insert(k * b + r);
    }
    return std::vector<Index>(rows.begin(), rows.end());
}

double deepvalue(std::mt19937_64 &g)
{
    static const double special[] = {0.0, -0.0, std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL, 1.0, -1.0};
    if (g() % 5 == 0) return special[g() % 7];
    return std::uniform_real_distribution<double>(-4.0, 4.0)(g);
}

// N columns over blocks of b rows, each described by three values of the input.
testhost::Csc deepmatrix(FuzzedDataProvider &f, Index blocks, Index b, Index n, Index maxlength, bool shuffled)
{
    testhost::Csc c;
    c.m = blocks * b;
    c.n = n;
    c.jc.push_back(0);
    for (Index j = 0; j < n; j++) {
        Index length = f.ConsumeIntegralInRange<Index>(0, maxlength);
        int pattern = f.ConsumeIntegralInRange(0, 4);
        std::mt19937_64 g(f.ConsumeIntegral<uint32_t>());
        std::vector<Index> rows = length ? patternrows(blocks, b, length, pattern, g) : std::vector<Index>();
        if (shuffled && g() % 2) std::shuffle(rows.begin(), rows.end(), g);
        for (Index r : rows) {
            c.ir.push_back(r);
            c.pr.push_back(deepvalue(g));
        }
        c.jc.push_back(c.ir.size());
    }
    c.nzmax = c.ir.size();
    return c;
}

// How many columns a deep J has and the most entries each may hold: a few
// long ones, which the calling thread mostly places itself, or up to 64 of
// at most workerlongest, the lengths that the threads take.
struct Columns {
    Index n, longest;
};
Columns pickcolumns(FuzzedDataProvider &f, Index longest, Index workerlongest)
{
    if (f.ConsumeBool()) return Columns{f.ConsumeIntegralInRange<Index>(0, 4), longest};
    return Columns{f.ConsumeIntegralInRange<Index>(0, 64), workerlongest};
}

Index pickdim(FuzzedDataProvider &f, Index small)
{
    static const Index large[] = {1000, 4096, 100000, Index(1) << 32, Index(1) << 40};
    if (f.ConsumeIntegralInRange(0, 3) == 0) return large[f.ConsumeIntegralInRange(0, 4)];
    return f.ConsumeIntegralInRange<Index>(1, small);
}

// A constant vector of m rows: its array, and the factor of each row that
// takes part. For jac_rowscale (allowlogical) a dense element takes part when
// it is nonzero; for jac_matvec every dense element does.
mxArray *deepvector(FuzzedDataProvider &f, Index m, bool allowlogical, reference::Factors &factors)
{
    bool sparse = m > 100000 || f.ConsumeBool(), logical = allowlogical && f.ConsumeBool();
    std::mt19937_64 g(f.ConsumeIntegral<uint32_t>());
    if (!sparse) {
        std::vector<double> x(m);
        std::vector<unsigned char> b(m);
        for (Index r = 0; r < m; r++) {
            x[r] = g() % 3 ? deepvalue(g) : 0.0;
            b[r] = g() % 2;
            if (!allowlogical || (logical ? b[r] != 0 : x[r] != 0.0)) factors[r] = logical ? 1.0 : x[r];
        }
        return logical ? testhost::denselogical(m, 1, b) : testhost::dense(m, 1, x);
    }
    testhost::Csc v = deepmatrix(f, 1, m, 1, 3000, false);
    std::vector<unsigned char> b(v.ir.size(), 1);
    for (size_t p = 0; p < v.ir.size(); p++) factors[v.ir[p]] = logical ? 1.0 : v.pr[p];
    return logical ? testhost::sparselogical(m, 1, v.jc, v.ir, b) : testhost::sparse(v);
}

// Rows of J for jac_rows, 1-based, 0 for none: a slice, rows drawn from J's
// stored rows and from all, with repeats and zeros, in their order, sorted or
// reversed.
std::vector<double> deeprows(FuzzedDataProvider &f, const testhost::Csc &J)
{
    std::mt19937_64 g(f.ConsumeIntegral<uint32_t>());
    Index count = f.ConsumeIntegralInRange<Index>(0, 5000);
    std::vector<double> p;
    if (J.m && f.ConsumeBool()) {
        Index first = g() % J.m;
        for (Index k = 0; k < count && first + k < J.m; k++) p.push_back(static_cast<double>(first + k + 1));
        return p;
    }
    for (Index k = 0; k < count; k++) {
        Index pick = g() % 4;
        if (pick == 0 || !J.m) p.push_back(0.0);
        else if (pick == 1 || J.ir.empty()) p.push_back(static_cast<double>(g() % J.m + 1));
        else p.push_back(static_cast<double>(J.ir[g() % J.ir.size()] + 1));
    }
    int order = f.ConsumeIntegralInRange(0, 2);
    if (order) std::sort(p.begin(), p.end());
    if (order == 2) std::reverse(p.begin(), p.end());
    return p;
}

bool samebits(double a, double b) { return std::memcmp(&a, &b, 8) == 0 || (std::isnan(a) && std::isnan(b)); }

bool same(const testhost::Csc &got, const testhost::Csc &want)
{
    if (got.m != want.m || got.n != want.n || got.jc != want.jc || got.ir != want.ir) return false;
    for (size_t p = 0; p < want.pr.size(); p++)
        if (!samebits(got.pr[p], want.pr[p])) return false;
    return true;
}

// The host calls of a call; for jac_lmatmul, jac_matmul and jac_rmatmul but
// for scratch, of which a threaded call takes its own besides one thread's
// (or, for the last two, an accumulator of each thread's in one block).
std::vector<std::string> hostcalls(const testhost::Outcome &o)
{
    const std::string plugin = PLUGIN;
    if (plugin != "jac_lmatmul" && plugin != "jac_matmul" && plugin != "jac_rmatmul") return o.calls;
    std::vector<std::string> calls;
    for (const std::string &c : o.calls)
        if (c.rfind("mxMalloc", 0) != 0 && c.rfind("mxFree", 0) != 0) calls.push_back(c);
    return calls;
}

// Runs the call at one thread and then at threads, aborting unless the two
// agree: the same end (the same refusal), output bits, capacity and host
// calls. Where an allocation is made to fail, a threaded jac_lmatmul's own
// scratch moves which one fails, so its ends may differ there.
testhost::Outcome callatoneandat(unsigned threads, const std::vector<mxArray *> &in,
                                 const testhost::Options &options = testhost::Options())
{
    std::vector<const mxArray *> args(in.begin(), in.end());
    callthreads = 1;
    testhost::Outcome one = testhost::call(mexFunction, args, options);
    callthreads = threads;
    testhost::Outcome many = testhost::call(mexFunction, args, options);
    callthreads = 1;
    for (const testhost::Outcome *o : {&one, &many})
        for (const std::string &fault : o->faults) std::fprintf(stderr, "stand-in: %s\n", fault.c_str());
    if (!one.faults.empty() || !many.faults.empty()) std::abort();
    if (options.failat && std::string(PLUGIN) == "jac_lmatmul") return many;
    bool agree = one.returned == many.returned && one.identifier == many.identifier &&
                 one.message == many.message && hostcalls(one) == hostcalls(many) &&
                 (!one.returned || (same(many.out, one.out) && many.out.nzmax == one.out.nzmax));
    if (!agree) {
        std::fprintf(stderr, "%s at %u threads differs from one thread: returned %d, '%s', against %d, '%s'\n", PLUGIN,
                     threads, many.returned, many.message.c_str(), one.returned, one.message.c_str());
        std::abort();
    }
    return many;
}

// Now and then breaks the storage rules of a deep J in a way every plug-in
// refuses, at one thread and at many: a row at the row count (where rows
// says its rows are read), a first column start past 0, or column starts
// that decrease. True where it did.
bool breach(FuzzedDataProvider &f, testhost::Csc &J, bool rows)
{
    if (J.ir.empty() || f.ConsumeIntegralInRange(0, 7) != 0) return false;
    switch (f.ConsumeIntegralInRange(rows ? 0 : 1, 2)) {
    case 0: J.ir[f.ConsumeIntegralInRange<size_t>(0, J.ir.size() - 1)] = J.m; break;
    case 1: J.jc[0] = 1; break;
    default: {
        size_t j = f.ConsumeIntegralInRange<size_t>(0, J.n - 1);
        J.jc[j] = J.jc[j + 1] + 1;
    }
    }
    return true;
}

void deepcall(FuzzedDataProvider &f, unsigned threads)
{
    bool broken = false;
    const std::string plugin = PLUGIN;
    std::vector<mxArray *> in;
    testhost::Csc want;
    if (plugin == "jac_transpose") {
        Index d = pickdim(f, 40), a = pickdim(f, 40);
        if (a > (Index(1) << 62) / d) a = 1;
        Columns c = pickcolumns(f, 30000, 40);
        testhost::Csc J = deepmatrix(f, a, d, c.n, c.longest, false);
        want = reference::transpose(J, d);
        broken = breach(f, J, true);
        in = {testhost::sparse(J), testhost::scalar(static_cast<double>(d))};
    } else if (plugin == "jac_matvec") {
        Index b = pickdim(f, 40), m1 = std::min<Index>(pickdim(f, 40), 1u << 16);
        Columns c = pickcolumns(f, 30000, 600);
        testhost::Csc J = deepmatrix(f, m1, b, c.n, c.longest, false);
        reference::Factors x;
        mxArray *xa = deepvector(f, m1, false, x);
        want = reference::matvec(J, m1, x);
        broken = breach(f, J, true);
        in = {testhost::sparse(J), xa};
    } else if (plugin == "jac_rowscale") {
        Index m0 = pickdim(f, 60);
        bool broadcast = f.ConsumeBool();
        reference::Factors v;
        mxArray *va = deepvector(f, broadcast ? std::min<Index>(m0, 20000) : m0, true, v);
        Index rows = broadcast ? 1 : m0;
        Columns c = pickcolumns(f, 30000, 600);
        testhost::Csc J = broadcast ? deepmatrix(f, 1, 1, c.n, 1, false) : deepmatrix(f, 1, m0, c.n, c.longest, false);
        J.m = rows;
        want = reference::rowscale(broadcast ? std::min<Index>(m0, 20000) : m0, v, J);
        // Only a dense v meets every row of J: a broadcast reads the value
        // of J's one row alone, and a sparse v's rows end the walk of a
        // column once they run out.
        broken = breach(f, J, J.m != 1 && !va->sparse);
        in = {va, testhost::sparse(J)};
    } else if (plugin == "jac_rows") {
        Index blocks = pickdim(f, 40), b = pickdim(f, 40);
        if (b > (Index(1) << 52) / blocks) b = 1;  // every row a double names exactly
        Columns c = pickcolumns(f, 30000, 600);
        testhost::Csc J = deepmatrix(f, blocks, b, c.n, c.longest, false);
        std::vector<double> p = deeprows(f, J);
        want = reference::rows(J, p);
        broken = breach(f, J, true);
        in = {testhost::sparse(J), testhost::dense(1, p.size(), p)};
    } else if (plugin == "jac_matmul") {
        Index ma = pickdim(f, 40), na = std::min<Index>(pickdim(f, 40), 2000), q = pickdim(f, 8);
        if (q > (Index(1) << 62) / ma || q > (Index(1) << 62) / na) q = 1;
        testhost::Csc A = deepmatrix(f, 1, ma, na, 200, false);  // A's rows ascend: the plug-in leans on them
        Columns c = pickcolumns(f, 3000, 40);
        testhost::Csc J = deepmatrix(f, q, na, c.n, c.longest, true);  // J's rows k + Na*b: X column by column
        want = reference::matmul(A, J);
        broken = breach(f, J, true);
        in = {testhost::sparse(A), testhost::sparse(J)};
    } else if (plugin == "jac_rmatmul") {
        Index m = pickdim(f, 40), n = std::min<Index>(pickdim(f, 40), 2000), q = std::min<Index>(pickdim(f, 8), 64);
        if (q > (Index(1) << 62) / m || n > (Index(1) << 62) / m) m = 1;
        Columns c = pickcolumns(f, 3000, 40);
        testhost::Csc J = deepmatrix(f, n, m, c.n, c.longest, true);  // J's rows i + m*k
        testhost::Csc B;
        mxArray *ba;
        if (f.ConsumeBool()) {
            B = deepmatrix(f, 1, n, q, 200, false);
            ba = testhost::sparse(B);
        } else {  // every element of a full B takes part, zeros too
            std::mt19937_64 g(f.ConsumeIntegral<uint32_t>());
            B.m = n;
            B.n = q;
            B.jc.push_back(0);
            std::vector<double> x(n * q);
            for (Index j = 0; j < q; j++) {
                for (Index k = 0; k < n; k++) {
                    x[k + n * j] = g() % 3 ? deepvalue(g) : 0.0;
                    B.ir.push_back(k);
                    B.pr.push_back(x[k + n * j]);
                }
                B.jc.push_back(B.ir.size());
            }
            ba = testhost::dense(n, q, x);
        }
        want = reference::rmatmul(J, B);
        broken = breach(f, J, true);
        in = {testhost::sparse(J), ba};
    } else if (plugin == "jac_sum") {
        Index m = pickdim(f, 60);
        Columns c = pickcolumns(f, 30000, 600);
        testhost::Csc J1 = deepmatrix(f, 1, m, c.n, c.longest, false), J2 = deepmatrix(f, 1, m, c.n, c.longest, false);
        if (f.ConsumeBool()) J2.ir = J1.ir, J2.jc = J1.jc, J2.pr.assign(J1.pr.rbegin(), J1.pr.rend());  // one pattern
        bool scaled = f.ConsumeBool();
        reference::Factors a, b;
        if (scaled && m <= 100000 && f.ConsumeIntegralInRange(0, 2) == 0) {
            // Scales of one element, one of them 0: one matrix scaled alone.
            std::mt19937_64 g(f.ConsumeIntegral<uint32_t>());
            double factor = deepvalue(g);
            bool first = f.ConsumeBool();
            for (Index r = 0; r < m && factor != 0.0; r++) (first ? a : b)[r] = factor;
            in = {nullptr, nullptr, testhost::dense(1, 1, {first ? factor : 0.0}),
                  testhost::dense(1, 1, {first ? 0.0 : factor})};
        } else if (scaled) {
            in = {nullptr, nullptr, deepvector(f, m, true, a), deepvector(f, m, true, b)};
        }
        // Row indices of m elements each (a slice, rows in any order, zeros),
        // or [] for every row: the sum of the gathered matrices.
        std::vector<double> p[2];
        bool gathered[2] = {false, false};
        for (int k = 0; k < 2 && m <= 5000; k++) {
            if (!f.ConsumeBool()) continue;
            gathered[k] = true;
            p[k] = deeprows(f, k ? J2 : J1);
            p[k].resize(m, 0.0);
        }
        want = reference::sum(gathered[0] ? reference::rows(J1, p[0]) : J1, gathered[1] ? reference::rows(J2, p[1]) : J2,
                              scaled, a, b);
        broken = breach(f, f.ConsumeBool() ? J1 : J2, true);
        in.resize(std::max<size_t>(in.size(), gathered[0] || gathered[1] ? 6 : 2));
        in[0] = testhost::sparse(J1);
        in[1] = testhost::sparse(J2);
        if (gathered[0] || gathered[1]) {
            if (!scaled) in[2] = testhost::dense(1, 1, {1.0}), in[3] = testhost::dense(1, 1, {1.0});
            for (int k = 0; k < 2; k++)
                in[4 + k] = gathered[k] ? testhost::dense(1, p[k].size(), p[k]) : testhost::dense(0, 0, {});
        }
    } else if (plugin == "jac_stack") {
        // Up to 20 parts, past those merged through cursors on the stack,
        // some of them constant ([]), each with rounds blocks of b[i] rows.
        Index k = f.ConsumeIntegralInRange<Index>(1, 20), rounds = pickdim(f, 40), n = 0;
        Columns c = pickcolumns(f, 3000, 40);
        std::vector<Index> b(k);
        std::vector<double> lengths(k);
        std::vector<testhost::Csc> parts(k);
        std::vector<const testhost::Csc *> sparse(k);
        for (Index i = 0; i < k; i++) {
            b[i] = f.ConsumeIntegralInRange<Index>(0, 6);
            lengths[i] = static_cast<double>(b[i]);
            if (i && f.ConsumeIntegralInRange(0, 3) == 0) continue;  // a constant part
            parts[i] = b[i] ? deepmatrix(f, rounds, b[i], c.n, c.longest, false) : deepmatrix(f, 0, 1, c.n, 0, false);
            sparse[i] = &parts[i];
            n = c.n;
        }
        if (!b[0]) {  // the first part fixes the rounds
            b[0] = 1;
            lengths[0] = 1.0;
            parts[0] = deepmatrix(f, rounds, 1, n, c.longest, false);
        }
        want = reference::stack(b, sparse, rounds, n);
        size_t hit = f.ConsumeIntegralInRange<size_t>(0, k - 1);
        broken = sparse[hit] && breach(f, parts[hit], true);
        in.push_back(testhost::dense(1, k, lengths));
        for (Index i = 0; i < k; i++) in.push_back(sparse[i] ? testhost::sparse(parts[i]) : testhost::dense(0, 0, {}));
    } else {
        Index ma = pickdim(f, 40), na = std::min<Index>(pickdim(f, 40), 2000), nx = pickdim(f, 8);
        if (nx > (Index(1) << 62) / ma) nx = 1;
        testhost::Csc A = deepmatrix(f, 1, ma, na, 200, true);
        Columns c = pickcolumns(f, 3000, 40);
        testhost::Csc J = deepmatrix(f, na, nx, c.n, c.longest, true);
        // J's rows are b + Nx*k: blocks of Nx rows share a column k of A.
        want = reference::lmatmul(A, J);
        broken = breach(f, J, true);
        in = {testhost::sparse(A), testhost::sparse(J)};
    }
    testhost::Outcome o = callatoneandat(threads, in);
    for (mxArray *a : in) testhost::destroy(a);
    if (o.message == "Out of memory.") return;  // sizes the stand-in will not allocate
    if (broken) {
        if (o.returned || o.identifier != "jacmex:" PLUGIN ":malformed") {
            std::fprintf(stderr, "a malformed J was not refused as malformed: %s\n", o.message.c_str());
            std::abort();
        }
        return;
    }
    if (!o.returned) {
        std::fprintf(stderr, "a valid call was refused: %s\n", o.message.c_str());
        std::abort();
    }
    if (!same(o.out, want)) {
        std::fprintf(stderr, "%s differs from the reference\n", PLUGIN);
        for (size_t p = 0; p < want.ir.size() && p < o.out.ir.size(); p++)
            if (want.ir[p] != o.out.ir[p] || !samebits(want.pr[p], o.out.pr[p])) {
                std::fprintf(stderr, "first at position %zu: row %" PRIu64 " value %.17g, want row %" PRIu64 " value %.17g\n",
                             p, o.out.ir[p], o.out.pr[p], want.ir[p], want.pr[p]);
                break;
            }
        std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider f(data, size);
    unsigned threads = f.ConsumeIntegralInRange(2u, 7u);
    if (f.ConsumeBool()) {
        deepcall(f, threads);
        return 0;
    }
    std::vector<mxArray *> in(f.ConsumeIntegralInRange(0, std::string(PLUGIN) == "jac_sum" ? 6 : std::string(PLUGIN) == "jac_stack" ? 5 : 3));
    for (mxArray *&a : in) a = pickarray(f);
    testhost::Options options;
    options.nlhs = f.ConsumeIntegralInRange(0, 2);
    options.host = f.ConsumeBool() ? testhost::Personality::Octave : testhost::Personality::Matlab;
    options.failat = f.ConsumeIntegralInRange(0, 3) == 0 ? f.ConsumeIntegralInRange(1, 6) : 0;
    testhost::Outcome o = callatoneandat(threads, in, options);
    for (mxArray *a : in) testhost::destroy(a);
    bool named = o.message.rfind("jac_", 0) == 0 || o.message.rfind("Tangorix", 0) == 0 || o.message == "Out of memory.";
    if (!o.returned && !named) {
        std::fprintf(stderr, "returned %d, message '%s'\n", o.returned, o.message.c_str());
        std::abort();
    }
    return 0;
}
