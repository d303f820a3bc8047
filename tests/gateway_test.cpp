// What every plug-in shares: the version export.
#include <csignal>

#include "pluginnames.h"
#include "testutil.h"

namespace {

TEST(Gateway, EveryPluginExportsTheSameVersion)
{
    for (const char *name : pluginnames) {
        SCOPED_TRACE(name);
        void *h = openplugin(name);
        ASSERT_NE(h, nullptr);
        auto version = reinterpret_cast<void (*)(uint32_t *, uint32_t *)>(entrypoint(h, "mexfilerequiredapiversion"));
        ASSERT_NE(version, nullptr);
        uint32_t release = 0xFFFFFFFF, arrayinterface = 0x12345678;
        version(&release, &arrayinterface);
        EXPECT_EQ(release, 0x2018bu);
        EXPECT_EQ(arrayinterface, 0x07300000u);
    }
}

#ifndef _WIN32
// Should a host ever return from "error", the plug-in stops there: a refusal
// and an allocation that gives NULL (Octave's mxRealloc) each abort, where
// running on would give a result built from the refused inputs, or grow into
// a block that is not there.
TEST(GatewayDeathTest, AHostErrorThatReturnsStopsThePlugin)
{
    testhost::Options returns;
    returns.errorreturns = true;
    mxArray *J = testhost::sparse(fromcolumns(6, {{{0, 1.0}, {5, 2.0}}, {{3, 1.0}}})), *d = testhost::scalar(4.0);
    EXPECT_EXIT(testhost::call(plugin("jac_transpose"), {J, d}, returns),
                ::testing::KilledBySignal(SIGABRT), "");
    testhost::Options growth = returns;
    growth.host = testhost::Personality::Octave;
    growth.failat = 2;  // the first growth of the output's ir
    mxArray *A = testhost::sparse(3, 1, {0, 3}, {0, 1, 2}, {1.0, 2.0, 3.0});
    mxArray *J1 = testhost::sparse(1, 1, {0, 1}, {0}, {5.0});
    EXPECT_EXIT(testhost::call(plugin("jac_lmatmul"), {A, J1}, growth), ::testing::KilledBySignal(SIGABRT), "");
    // The same calls end with their error where "error" does not return.
    EXPECT_EQ(testhost::call(plugin("jac_transpose"), {J, d}).identifier, "jacmex:jac_transpose:shape");
    growth.errorreturns = false;
    EXPECT_EQ(testhost::call(plugin("jac_lmatmul"), {A, J1}, growth).identifier, "jacmex:jac_lmatmul:outOfMemory");
    for (mxArray *a : {J, d, A, J1}) testhost::destroy(a);
}
#endif

}  // namespace
