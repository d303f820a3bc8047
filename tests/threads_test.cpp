// Threads through the plug-ins: a call past the threshold gives, at any
// setting of JACMEX_THREADS, the output and host calls of one thread; on
// Linux the threads it asks for show how the setting is read, and refused
// threads change nothing.
#include <algorithm>

#include "host/gateway.h"
#include "testutil.h"
#ifndef _WIN32
#include "sysrecord.h"
#endif

// host/threads.cpp, linked here for its parsing of the setting, names the
// binding's interrupt query, which the plug-ins have and this binary does not.
extern "C" bool (*const interruptquery)(void) = nullptr;

namespace {

// Sets JACMEX_THREADS (NULL: unsets it) for the life of the record, where the
// plug-ins read it: the process environment.
struct ThreadSetting {
    explicit ThreadSetting(const char *value) { set(value); }
    ~ThreadSetting() { set(nullptr); }
    static void set(const char *value)
    {
#ifdef _WIN32
        SetEnvironmentVariableA("JACMEX_THREADS", value);
#else
        if (value)
            setenv("JACMEX_THREADS", value, 1);
        else
            unsetenv("JACMEX_THREADS");
#endif
    }
};

// A J of rows rows and entries entries (a multiple of 5), 5 to a column.
Csc randomj(std::mt19937_64 &g, Index rows, Index entries)
{
    Index n = entries / 5;
    Csc J;
    J.m = rows;
    J.n = n;
    J.jc.push_back(0);
    std::uniform_int_distribution<Index> anyrow(0, rows - 1);
    for (Index j = 0; j < n; j++) {
        Index first = J.ir.size();
        while (J.ir.size() - first < 5) {
            Index r = anyrow(g);
            if (std::find(J.ir.begin() + first, J.ir.end(), r) == J.ir.end()) J.ir.push_back(r);
        }
        std::sort(J.ir.begin() + first, J.ir.end());
        for (int k = 0; k < 5; k++) J.pr.push_back(randomvalue(g));
        J.jc.push_back(J.ir.size());
    }
    J.nzmax = J.ir.size();
    return J;
}

struct Call {
    const char *plugin;
    Csc J;
    std::vector<double> vector;  // v, x, or d alone
    Csc A;                       // for jac_lmatmul, J2 of jac_sum (scaled by vector twice, unless empty), and
                                 // the parts of jac_stack after J (the block lengths in vector)
};

testhost::Outcome runcall(const Call &c)
{
    mxArray *J = testhost::sparse(c.J);
    std::string name = c.plugin;
    if (name == "jac_lmatmul") return run(name, {testhost::sparse(c.A), J});
    if (name == "jac_stack") {  // J, then A for each further block length
        std::vector<mxArray *> in{testhost::dense(1, c.vector.size(), c.vector), J};
        while (in.size() <= c.vector.size()) in.push_back(testhost::sparse(c.A));
        return run(name, in);
    }
    if (name == "jac_sum" && c.vector.empty()) return run(name, {J, testhost::sparse(c.A)});
    if (name == "jac_sum") {
        const std::vector<double> &v = c.vector;
        return run(name, {J, testhost::sparse(c.A), testhost::dense(v.size(), 1, v), testhost::dense(v.size(), 1, v)});
    }
    mxArray *vec = testhost::dense(c.vector.size(), 1, c.vector);
    return name == "jac_rowscale" ? run(name, {vec, J}) : run(name, {J, vec});
}

// The effects but for scratch: a threaded jac_lmatmul takes scratch of its
// own besides one thread's (the kernel tests pin both).
std::vector<std::string> effectsbutscratch(const testhost::Outcome &o)
{
    std::vector<std::string> e = effects(o);
    e.erase(std::remove_if(e.begin(), e.end(), [](const std::string &c) {
        return c.rfind("mxMalloc", 0) == 0 || c.rfind("mxFree", 0) == 0;
    }), e.end());
    return e;
}

std::vector<Call> largecalls(Index blocks)
{
    std::mt19937_64 g(31);
    std::vector<double> v(2000), x(20);
    for (double &e : v) e = randomvalue(g);
    for (double &e : x) e = randomvalue(g);
    Index entries = blocks * leastwork;  // enough for blocks threads
    Csc A = randomj(g, 50, 500);  // 50 by 100, 5 entries a column: Nx = 20
    // Rows for jac_rows: repeats and zeros unsorted, a slice, and every row
    // twice, descending: each column's positions sorted, some columns longer
    // than the workers sort.
    std::vector<double> p(4000), slice(1998), q(4000);
    for (double &e : p) e = static_cast<double>(g() % 2001);
    for (Index k = 0; k < slice.size(); k++) slice[k] = static_cast<double>(k + 2);
    for (Index k = 0; k < q.size(); k++) q[k] = static_cast<double>(2000 - k % 2000);
    Csc J = randomj(g, 2000, entries), samerows = J;  // a sum of two of one pattern
    for (double &e : samerows.pr) e = randomvalue(g);
    return {Call{"jac_rowscale", randomj(g, 2000, entries), v, {}}, Call{"jac_matvec", randomj(g, 2000, entries), x, {}},
            Call{"jac_transpose", randomj(g, 2000, entries), {40.0}, {}},
            Call{"jac_lmatmul", randomj(g, 2000, entries), {}, A}, Call{"jac_rows", randomj(g, 2000, entries), p, {}},
            Call{"jac_rows", randomj(g, 2000, entries), slice, {}}, Call{"jac_rows", randomj(g, 2000, entries / 5 * 4), q, {}},
            Call{"jac_sum", J, {}, randomj(g, 2000, entries)}, Call{"jac_sum", J, {}, samerows},
            Call{"jac_sum", J, v, randomj(g, 2000, entries)},
            Call{"jac_stack", randomj(g, 2000, entries), {1.0, 1.0}, randomj(g, 2000, entries)},
            Call{"jac_stack", randomj(g, 1000, entries), {500.0, 1000.0}, randomj(g, 2000, entries)},
            Call{"jac_stack", randomj(g, 2000, entries), std::vector<double>(18, 1.0), randomj(g, 2000, entries)}};
}

// call() at one thread, then at 2, 4 and 64: the bits, capacity and host
// calls of one thread (but for scratch, where scratchapart).
template <class Run>
void expectoneatanysetting(Run call, bool scratchapart)
{
    testhost::Outcome one;
    {
        ThreadSetting s("1");
        one = call();
    }
    ASSERT_TRUE(one.returned);
    for (const char *setting : {"2", "4", "64"}) {
        SCOPED_TRACE(setting);
        ThreadSetting s(setting);
        testhost::Outcome o = call();
        ASSERT_TRUE(o.returned);
        EXPECT_TRUE(samematrix(o.out, one.out));
        EXPECT_EQ(o.out.nzmax, one.out.nzmax);
        if (scratchapart)
            EXPECT_EQ(effectsbutscratch(o), effectsbutscratch(one));
        else
            EXPECT_EQ(effects(o), effects(one));
    }
}

TEST(Threads, ACallPastTheThresholdGivesTheBitsAndHostCallsOfOneThread)
{
    const Index blocks = 3;
    for (const Call &c : largecalls(blocks)) {
        SCOPED_TRACE(c.plugin);
        expectoneatanysetting([&] { return runcall(c); }, std::string(c.plugin) == "jac_lmatmul");
    }
}

// jac_sum through row indices past the threshold: two slices, read through
// maps of J's rows, and descending rows, gathered first, with scales.
TEST(Threads, ASumThroughRowIndicesGivesTheBitsAndHostCallsOfOneThread)
{
    std::mt19937_64 g(32);
    Csc J1 = randomj(g, 2000, 3 * leastwork), J2 = randomj(g, 2000, 3 * leastwork);
    std::vector<double> slice(1998), below(1998), down(1998), w(1998);
    for (Index k = 0; k < slice.size(); k++) {
        slice[k] = static_cast<double>(k + 2);
        below[k] = static_cast<double>(k + 1);
        down[k] = static_cast<double>(2000 - k);
        w[k] = randomvalue(g);
    }
    auto row = [](const std::vector<double> &p) { return testhost::dense(1, p.size(), p); };
    expectoneatanysetting([&] {
        return run("jac_sum", {testhost::sparse(J1), testhost::sparse(J2), testhost::scalar(1.0), testhost::scalar(1.0),
                               row(slice), row(below)});
    }, false);
    expectoneatanysetting([&] {
        return run("jac_sum", {testhost::sparse(J1), testhost::sparse(J2), testhost::dense(w.size(), 1, w),
                               testhost::dense(w.size(), 1, w), row(down), row(slice)});
    }, false);
}

// A J (or an A) whose first column starts past 0 is refused as malformed at
// any setting on a call past the threshold (the refusal table holds small
// ones).
TEST(Threads, AFirstColumnStartPast0IsRefusedAtAnySetting)
{
    for (Call c : largecalls(3)) {
        bool lmatmul = std::string(c.plugin) == "jac_lmatmul";
        for (int input = 0; input < (lmatmul ? 2 : 1); input++) {
            SCOPED_TRACE(::testing::Message() << c.plugin << (input ? " A" : " J"));
            Call bad = c;
            (input ? bad.A : bad.J).jc[0] = 1;
            for (const char *setting : {"1", "2", "4", "7"}) {
                SCOPED_TRACE(setting);
                ThreadSetting s(setting);
                testhost::Outcome o = runcall(bad);
                EXPECT_FALSE(o.returned);
                EXPECT_EQ(o.identifier, std::string("jacmex:") + c.plugin + ":malformed");
            }
        }
    }
}

// The setting's text: digits only, 1 to maxthreads, larger numbers capped
// (however many digits), anything else the fallback.
TEST(Threads, SettingsParseToTheirCountOrTheFallback)
{
    const unsigned fallback = 5;
    struct Case {
        const char *text;
        unsigned threads;
    };
    const Case cases[] = {{nullptr, fallback}, {"", fallback}, {"0", fallback},        {"00", fallback},
                          {"x", fallback},     {"-1", fallback}, {"+3", fallback},     {"3 ", fallback},
                          {"3.0", fallback},   {"1", 1},         {"07", 7},            {"64", maxthreads},
                          {"65", maxthreads},  {"4294967297", maxthreads}, {"184467440737095516161", maxthreads}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "NULL");
        EXPECT_EQ(parsethreads(c.text, fallback), c.threads);
    }
    EXPECT_GE(defaultthreads(), 1u);
    EXPECT_LE(defaultthreads(), threadknee);
}

#ifndef _WIN32
// The threads a call of blocks * leastwork entries asks for: one for each
// thread the setting gives but the calling one, no more than its work allows.
TEST(Threads, TheSettingIsReadAsTheTableSays)
{
    const Index blocks = 3;
    const unsigned byworklimit = blocks, fallback = std::min<unsigned>(defaultthreads(), byworklimit);
    struct Case {
        const char *setting;
        unsigned threads;
    };
    const Case cases[] = {
        {nullptr, fallback}, {"", fallback},   {"abc", fallback}, {"0", fallback}, {"-2", fallback},
        {" 2", fallback},    {"2x", fallback}, {"1", 1},          {"2", 2},        {"65", byworklimit},
        {"99999999999999999999", byworklimit},
    };
    Call c = largecalls(blocks)[1];
    for (const Case &k : cases) {
        SCOPED_TRACE(k.setting ? k.setting : "unset");
        ThreadSetting s(k.setting);
        threadsasked = 0;
        threadsettingread = 0;
        EXPECT_TRUE(runcall(c).returned);
        EXPECT_EQ(threadsasked, static_cast<int>(k.threads) - 1);
        EXPECT_EQ(threadsettingread, 1);
    }
}

// A sum, a gather or a stack of few entries on many columns shares them by
// its columns (the larger of the two is its work): 3 * leastwork columns
// holding leastwork entries in all ask for three threads a pass, where the
// entries alone would ask for none; the same entries on a third of the
// columns ask for none.
TEST(Threads, ManyColumnsOfFewEntriesAreSharedByTheirColumns)
{
    std::mt19937_64 g(33);
    ThreadSetting s("8");
    auto sparsecolumns = [&](Index n, Index every) {  // one entry in every every-th column of 100 rows
        Csc J;
        J.m = 100;
        J.n = n;
        J.jc.push_back(0);
        for (Index j = 0; j < n; j++) {
            if (j % every == 0) {
                J.ir.push_back(g() % 100);
                J.pr.push_back(randomvalue(g));
            }
            J.jc.push_back(J.ir.size());
        }
        J.nzmax = J.ir.size();
        return J;
    };
    std::vector<double> rows(100);
    for (Index k = 0; k < rows.size(); k++) rows[k] = static_cast<double>(k + 1);
    for (Index n : {3 * leastwork, leastwork}) {
        Csc J = sparsecolumns(n, n / (leastwork / 2));  // leastwork / 2 entries: sums and stacks read two
        const Call calls[] = {{"jac_sum", J, {}, J}, {"jac_rows", J, rows, {}}, {"jac_stack", J, {100.0, 100.0}, J}};
        for (const Call &c : calls) {
            SCOPED_TRACE(::testing::Message() << c.plugin << " of " << n << " columns");
            threadsasked = 0;
            EXPECT_TRUE(runcall(c).returned);
            int passes = std::string(c.plugin) == "jac_stack" ? 1 : 2;  // a sum and a gather count, then fill
            EXPECT_EQ(threadsasked, n == leastwork ? 0 : 2 * passes);
        }
    }
}

// Below two threads' least work a call reads no setting and asks for no
// thread, whatever the setting; past it, a refused thread leaves its ranges
// to the calling thread, with the same output and host calls.
TEST(Threads, ASmallCallReadsNothingAndRefusedThreadsChangeNothing)
{
    std::mt19937_64 g(32);
    ThreadSetting s("8");
    Call small = {"jac_matvec", randomj(g, 2000, 2 * leastwork - 5), std::vector<double>(20, 1.5), {}};
    threadsasked = threadsettingread = 0;
    EXPECT_TRUE(runcall(small).returned);
    EXPECT_EQ(threadsasked, 0);
    EXPECT_EQ(threadsettingread, 0);
    for (const Call &c : largecalls(3)) {
        SCOPED_TRACE(c.plugin);
        testhost::Outcome made = runcall(c);
        failthreads = true;
        threadsasked = 0;
        testhost::Outcome refused = runcall(c);
        failthreads = false;
        EXPECT_GT(threadsasked, 0);
        EXPECT_TRUE(samematrix(refused.out, made.out));
        EXPECT_EQ(effects(refused), effects(made));  // a refused thread still has its scratch
    }
}
#endif

}  // namespace
