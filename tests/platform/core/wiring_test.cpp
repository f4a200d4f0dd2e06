/*
 * Checks that a present reference passes silently, and that a missing one stops a debug build but
 * is logged in release.
 */
#include "platform/core/wiring.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool Logged(const std::string& piece) {
    auto lines = engine::Log::Captured();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(piece) != std::string::npos; });
}

TEST(Wired, AReferenceThatIsThereIsQuiet) {
    engine::Log::ClearCaptured();
    int panel = 0;
    EXPECT_TRUE(engine::Wired(&panel, "Test.panel"));
    EXPECT_FALSE(Logged("Scene wiring"));
}

TEST(Wired, AMissingReferenceAssertsInDebugAndIsLoggedInRelease) {
    engine::Log::ClearCaptured();
    const int* missing = nullptr;
    // Debug runs this in a child process, whose log the parent never sees, so the log check needs
    // NDEBUG.
    EXPECT_DEBUG_DEATH(EXPECT_FALSE(engine::Wired(missing, "Test.panel")), "relies on is missing");
#ifdef NDEBUG
    EXPECT_TRUE(Logged("Scene wiring: Test.panel is missing"));
#endif
}

}  // namespace
