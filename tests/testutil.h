// Shared by the plug-in tests: loading a plug-in as the host does, random
// sparse inputs with the awkward values, and bit-for-bit comparison.
#ifndef JAC_TESTUTIL_H
#define JAC_TESTUTIL_H

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "testhost/testhost.h"

using testhost::Csc;

// The folder of the plug-ins under test: JAC_PLUGIN_DIR where it is set (the
// plug-ins another driver built, or an unpacked release), else this build's.
inline std::string plugindir()
{
    const char *dir = std::getenv("JAC_PLUGIN_DIR");
    return dir && *dir ? std::string(dir) : std::string(PLUGIN_DIR);
}

// Loads a plug-in by its file name, as the host does, and finds an entry point.
#ifdef _WIN32
inline void *openplugin(const std::string &name)
{
    std::string path = plugindir() + "/" + name + ".mexw64";
    void *h = reinterpret_cast<void *>(LoadLibraryA(path.c_str()));
    if (!h) ADD_FAILURE() << "LoadLibrary " << path << " failed: " << GetLastError();
    return h;
}

inline void *entrypoint(void *h, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(h), name));
}
#else
inline void *openplugin(const std::string &name)
{
    std::string path = plugindir() + "/" + name + ".mexa64";
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) ADD_FAILURE() << dlerror();
    return h;
}

inline void *entrypoint(void *h, const char *name) { return dlsym(h, name); }
#endif

inline testhost::MexFunction plugin(const std::string &name)
{
    void *h = openplugin(name);
    return h ? reinterpret_cast<testhost::MexFunction>(entrypoint(h, "mexFunction")) : nullptr;
}

// Calls a plug-in on inputs that the test owns, releasing them afterwards.
inline testhost::Outcome run(const std::string &name, std::vector<mxArray *> in,
                             const testhost::Options &options = testhost::Options())
{
    testhost::Outcome o = testhost::call(plugin(name), std::vector<const mxArray *>(in.begin(), in.end()), options);
    for (mxArray *a : in) testhost::destroy(a);
    EXPECT_TRUE(o.faults.empty()) << ::testing::PrintToString(o.faults) << " (TESTHOST_SEED=" << o.seed << ")";
    return o;
}

// The host calls of a call that have effects: creation, allocation, installs,
// frees, errors and the reseed. The order of pure queries is no one's concern.
inline std::vector<std::string> effects(const testhost::Outcome &o)
{
    static const char *const kinds[] = {"mxCreate", "mxMalloc", "mxRealloc", "mxFree", "mxSet", "mexCall",
                                        "time", "srand"};
    std::vector<std::string> e;
    for (const std::string &c : o.calls)
        for (const char *k : kinds)
            if (c.rfind(k, 0) == 0) {
                e.push_back(c);
                break;
            }
    return e;
}

// Equal to the bit, signed zeros included; any NaN matches any NaN, since
// which operand's sign and payload a NaN result carries is the compiler's and
// the processor's choice, not the arithmetic's.
inline bool samebits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

inline ::testing::AssertionResult samematrix(const Csc &got, const Csc &want)
{
    if (got.m != want.m || got.n != want.n)
        return ::testing::AssertionFailure() << "shape " << got.m << "x" << got.n << ", want " << want.m << "x"
                                             << want.n;
    if (got.jc != want.jc) return ::testing::AssertionFailure() << "jc differs";
    if (got.ir != want.ir) return ::testing::AssertionFailure() << "ir differs";
    for (size_t p = 0; p < want.pr.size(); p++)
        if (!samebits(got.pr[p], want.pr[p]))
            return ::testing::AssertionFailure() << "pr[" << p << "] = " << got.pr[p] << ", want " << want.pr[p];
    return ::testing::AssertionSuccess();
}

// Values that every kernel must carry through unchanged in kind.
inline double randomvalue(std::mt19937_64 &g)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double special[] = {0.0, -0.0, std::nan(""), inf, -inf, 1.0, -1.0};
    std::uniform_int_distribution<int> pick(0, 19);
    int k = pick(g);
    if (k < 7) return special[k];
    return std::uniform_real_distribution<double>(-10.0, 10.0)(g);
}

// A random well-formed sparse matrix with ascending rows in every column.
inline Csc randomsparse(std::mt19937_64 &g, Index m, Index n, double density)
{
    Csc c;
    c.m = m;
    c.n = n;
    c.jc.push_back(0);
    std::bernoulli_distribution take(density);
    for (Index j = 0; j < n; j++) {
        for (Index r = 0; r < m; r++)
            if (take(g)) {
                c.ir.push_back(r);
                c.pr.push_back(randomvalue(g));
            }
        c.jc.push_back(c.ir.size());
    }
    c.nzmax = c.ir.size();
    return c;
}

// Builds a Csc column by column from (row, value) lists in the order given.
inline Csc fromcolumns(Index m, const std::vector<std::vector<std::pair<Index, double>>> &cols)
{
    Csc c;
    c.m = m;
    c.n = cols.size();
    c.jc.push_back(0);
    for (auto &col : cols) {
        for (auto &e : col) {
            c.ir.push_back(e.first);
            c.pr.push_back(e.second);
        }
        c.jc.push_back(c.ir.size());
    }
    c.nzmax = c.ir.size();
    return c;
}

#endif
