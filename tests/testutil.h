// Shared by the plug-in tests: loading a plug-in as the host does, random
// sparse inputs with the awkward values, and bit-for-bit comparison.
#ifndef JAC_TESTUTIL_H
#define JAC_TESTUTIL_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "testhost/testhost.h"

using testhost::Csc;

inline void *openplugin(const std::string &name)
{
    std::string path = std::string(PLUGIN_DIR) + "/" + name + ".mexa64";
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) ADD_FAILURE() << dlerror();
    return h;
}

inline testhost::MexFunction plugin(const std::string &name)
{
    void *h = openplugin(name);
    return h ? reinterpret_cast<testhost::MexFunction>(dlsym(h, "mexFunction")) : nullptr;
}

// Calls a plug-in on inputs that the test owns, releasing them afterwards.
inline testhost::Outcome run(const std::string &name, std::vector<mxArray *> in, int nlhs = 1)
{
    testhost::Outcome o = testhost::call(plugin(name), std::vector<const mxArray *>(in.begin(), in.end()), nlhs);
    for (mxArray *a : in) testhost::destroy(a);
    EXPECT_TRUE(o.faults.empty()) << ::testing::PrintToString(o.faults);
    return o;
}

// The call record in parts: the queries of the argument checks, then the rest.
inline std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The checks that J, the input named, is a real sparse double matrix.
inline std::vector<std::string> sparsechecks(const std::string &in)
{
    return {"mxIsSparse " + in, "mxIsDouble " + in, "mxIsComplex " + in};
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
