// Prints the stand-in's seed of the last call beside every failure, so that
// the garbage in new blocks can be replayed with TESTHOST_SEED.
#include <gtest/gtest.h>
#include <inttypes.h>

#include "testhost/testhost.h"

namespace {

class SeedPrinter : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult &result) override
    {
        if (result.failed()) printf("stand-in seed of the last call: TESTHOST_SEED=%" PRIu64 "\n", testhost::lastseed());
    }
};

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SeedPrinter);
    return true;
}();

}  // namespace
