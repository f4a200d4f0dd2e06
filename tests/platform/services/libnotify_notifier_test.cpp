/*
 * Points a desktop notifier at a session bus that does not exist and checks that two shows both
 * fail while the reason is logged a single time.
 */
#include "platform/services/libnotify_notifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/core/log.h"

namespace engine {
namespace {

TEST(LibnotifyNotifierTest, WithoutANotificationServiceEveryShowSaysNoAndTheLogSaysWhyOnce) {
    // A session bus that is not there, whatever the machine running the test has.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus", 1);
    // The capture is emptied before the notifier is built, so the reason is counted whether the
    // constructor or the first Show logs it.
    Log::ClearCaptured();
    LibnotifyNotifier notifier("Velmora");
    EXPECT_FALSE(notifier.Show("Velmora", "First"));
    EXPECT_FALSE(notifier.Show("Velmora", "Second"));
    auto lines = Log::Captured();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("No desktop notification service") != std::string::npos;
                            }),
              1);
}

}  // namespace
}  // namespace engine
