#include "log_limiter.h"

#include <gtest/gtest.h>

namespace Morvane::server {
namespace {

using namespace std::chrono_literals;

TEST(LogLimiter, WritesAFewLinesOfAnEventASecondAndCountsTheRest) {
    LogLimiter limiter(3);
    LogLimiter::Clock::time_point start{};
    uint64_t heldBack = 99;
    int written = 0;
    for (int i = 0; i < 100; ++i) written += limiter.Allow("connection_refused", start + i * 1ms, heldBack);
    EXPECT_EQ(written, 3);
    EXPECT_EQ(heldBack, 0u);
    // Another event has its own allowance.
    EXPECT_TRUE(limiter.Allow("http_refused", start + 100ms, heldBack));

    // The next second's first line says how many were left out.
    ASSERT_TRUE(limiter.Allow("connection_refused", start + 1s, heldBack));
    EXPECT_EQ(heldBack, 97u);
    ASSERT_TRUE(limiter.Allow("connection_refused", start + 1s + 1ms, heldBack));
    EXPECT_EQ(heldBack, 0u);
}

}  // namespace
}  // namespace Morvane::server
