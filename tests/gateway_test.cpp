// What every plug-in shares: the version export.
#include "testutil.h"

namespace {

TEST(Gateway, EveryPluginExportsTheSameVersion)
{
    for (const char *name : {"jac_rowscale", "jac_transpose", "jac_matvec", "jac_lmatmul"}) {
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

}  // namespace
