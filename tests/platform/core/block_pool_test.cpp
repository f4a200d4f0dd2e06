#include "platform/core/block_pool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

namespace {

using engine::BlockPool;

struct SizeCase {
    const char* name;
    std::size_t freed;
    std::size_t asked;
    bool shared;  // the freed block serves the ask
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.name;
}

struct BlockPoolSizes : ::testing::TestWithParam<SizeCase> {};

// Sizes in the same step of 16 bytes share their blocks, so every block is large enough for any size
// of its step; sizes of different steps never get one another's blocks.
TEST_P(BlockPoolSizes, AFreedBlockServesOnlyAsksOfItsStep) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under the address checker every block goes back to the heap";
#endif
    const SizeCase& c = GetParam();
    void* freed = BlockPool::Allocate(c.freed);
    BlockPool::Free(freed, c.freed);
    void* asked = BlockPool::Allocate(c.asked);
    EXPECT_EQ(asked == freed, c.shared);
    BlockPool::Free(asked, c.asked);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, BlockPoolSizes,
    ::testing::Values(SizeCase{"SameSize", 40, 40, true}, SizeCase{"SameStep", 33, 48, true},
                      SizeCase{"NextStep", 48, 49, false}, SizeCase{"StepBelow", 49, 48, false},
                      SizeCase{"LargeSameStep", 5000, 5008, true},
                      SizeCase{"LargeNextStep", 5000, 5024, false}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

}  // namespace
