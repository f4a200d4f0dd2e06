/*
 * Drives the connection counters directly, with no sockets, through slots that take a place when
 * admitted and give it back on release or destruction. A slot starts unauthenticated and counts
 * against the smaller quarter share until Authenticate is called. Each refusal must name the limit
 * that was hit.
 */
#include "connection_limits.h"

#include <gtest/gtest.h>

#include <vector>

namespace Morvane::server {
namespace {

TEST(ConnectionLimits, PlacesAreCountedPerAddressAndGivenBack) {
    ConnectionLimits limits(100, 8);  // 25 and 2 unauthenticated
    const char* refusal = nullptr;
    std::vector<ConnectionLimits::Slot> slots;
    for (int i = 0; i < 8; ++i) {
        slots.push_back(limits.Admit("10.0.0.1", refusal));
        ASSERT_TRUE(slots.back().Held()) << i << " " << refusal;
        // Without this the third Admit would be refused, since a quarter of 8 leaves 2
        // unauthenticated places.
        slots.back().Authenticate();
    }
    EXPECT_FALSE(limits.Admit("10.0.0.1", refusal).Held());
    EXPECT_STREQ(refusal, "address_limit");
    EXPECT_TRUE(limits.Admit("10.0.0.2", refusal).Held());

    slots.pop_back();  // a slot given back by its destructor
    ConnectionLimits::Slot again = limits.Admit("10.0.0.1", refusal);
    EXPECT_TRUE(again.Held());
    ConnectionLimits::Slot moved = std::move(again);
    EXPECT_FALSE(again.Held());
    EXPECT_EQ(limits.Open(), 8u);
    moved.Release();
    moved.Release();
    EXPECT_EQ(limits.Open(), 7u);
    EXPECT_EQ(limits.Unauthenticated(), 0u);
}

TEST(ConnectionLimits, UnauthenticatedConnectionsGetAQuarter) {
    ConnectionLimits limits(8, 100);  // 2 unauthenticated in all
    const char* refusal = nullptr;
    ConnectionLimits::Slot a = limits.Admit("10.0.0.1", refusal), b = limits.Admit("10.0.0.2", refusal);
    ASSERT_TRUE(a.Held() && b.Held());
    EXPECT_FALSE(limits.Admit("10.0.0.3", refusal).Held());
    EXPECT_STREQ(refusal, "unauthenticated_limit");
    a.Authenticate();
    EXPECT_TRUE(limits.Admit("10.0.0.3", refusal).Held());
    // A plain integer quarter of 3 would be 0 and admit nobody.
    EXPECT_EQ(ConnectionLimits::Share(3), 1u);
}

TEST(ConnectionLimits, TheTotalHoldsWhateverTheAddresses) {
    ConnectionLimits limits(2, 100);
    const char* refusal = nullptr;
    ConnectionLimits::Slot a = limits.Admit("10.0.0.1", refusal);
    ASSERT_TRUE(a.Held());
    a.Authenticate();
    ConnectionLimits::Slot b = limits.Admit("10.0.0.2", refusal);
    ASSERT_TRUE(b.Held());
    b.Authenticate();
    EXPECT_FALSE(limits.Admit("10.0.0.3", refusal).Held());
    EXPECT_STREQ(refusal, "over_limit");
}

}  // namespace
}  // namespace Morvane::server
