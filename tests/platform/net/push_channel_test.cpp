/*
 * Checks two functions of the push channel from tables of inputs and expected results: the wait
 * before a retry and the decoding of a notification frame. No connection is opened. The decoder's
 * rows become separately named tests, while the delays are checked in one loop.
 */
#include "platform/net/push_channel.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// The delay doubles with each attempt, is capped, and then loses up to half according to unit.
// Attempt 6 would give 64, is capped at 60, and with unit 0.5 loses a quarter, leaving 45.
// Out-of-range input is clamped: attempt -3 counts as 0, unit 7 as 1 and unit -1 as 0.
TEST(PushRetryDelayTest, DoublesFromTheFirstRetryUpToTheLongestWithUpToHalfTakenOff) {
    PushChannelOptions options;
    options.firstRetrySeconds = 1;
    options.longestRetrySeconds = 60;
    struct Case {
        int attempt;
        double unit, seconds;
    } cases[] = {
        {0, 0, 1},    {1, 0, 2},   {2, 0, 4},      {5, 0, 32},
        {6, 0, 60},   {40, 0, 60}, {0, 0.5, 0.75}, {3, 0.999999, 4.000002},
        {6, 0.5, 45}, {-3, 0, 1},  {2, 7, 2},      {2, -1, 4},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PushRetryDelay(c.attempt, options, c.unit), c.seconds, 1e-5)
            << "attempt " << c.attempt << ", unit " << c.unit;
}

struct FrameCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    std::string frame;
    bool ok;
};

// GoogleTest finds this by argument type and prints the short name instead of the raw contents of
// the case.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodePushNotificationTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DecodePushNotificationTest, TakesOnlyBoundedNotifications) {
    auto notification = DecodePushNotification(GetParam().frame);
    // Stops the test on a mismatch. Rows that are accepted must use the id and title checked
    // below.
    ASSERT_EQ(notification.has_value(), GetParam().ok);
    if (notification) {
        EXPECT_EQ(notification->id, "n1");
        EXPECT_EQ(notification->title, "Velmora");
        EXPECT_FALSE(notification->message.empty());
    }
}

// Messages of 1024 and 1025 characters pin the limit from both sides. The other refused rows each
// spoil one thing, such as an empty title or a number where text belongs.
INSTANTIATE_TEST_SUITE_P(
    Frames, DecodePushNotificationTest,
    ::testing::Values(
        FrameCase{"Notification", R"({"type":"Notification","id":"n1","title":"Velmora","message":"Hi"})",
                  true},
        FrameCase{"LongestMessage",
                  R"({"type":"Notification","id":"n1","title":"Velmora","message":")" +
                      std::string(1024, 'm') + R"("})",
                  true},
        FrameCase{"MessageTooLong",
                  R"({"type":"Notification","id":"n1","title":"Velmora","message":")" +
                      std::string(1025, 'm') + R"("})",
                  false},
        FrameCase{
            "TitleTooLong",
            R"({"type":"Notification","id":"n1","title":")" + std::string(129, 't') + R"(","message":"m"})",
            false},
        FrameCase{"EmptyTitle", R"({"type":"Notification","id":"n1","title":"","message":"m"})", false},
        FrameCase{"OtherType", R"({"type":"Card","id":"n1","title":"Velmora","message":"m"})", false},
        FrameCase{"NoMessage", R"({"type":"Notification","id":"n1","title":"Velmora"})", false},
        FrameCase{"NumberMessage", R"({"type":"Notification","id":"n1","title":"Velmora","message":3})",
                  false},
        FrameCase{"NotJson", R"({"type":"Notification",)", false},
        FrameCase{"NotAnObject", R"(["Notification"])", false}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine
