/*
 * Drives AutoplayProgress with a hand-set clock and a temporary file, then compares the exact text
 * written. The tests cover a run too short to report, the spacing between lines and the wording of
 * the time left.
 */
#include "app/autoplay_progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace Morvane {
namespace {

using namespace std::chrono_literals;

// A file stands in for a redirected standard error: one whole line now and then.
class AutoplayProgressTest : public ::testing::Test {
protected:
    std::FILE* file = std::tmpfile();
    AutoplayProgress::Clock::time_point now{};

    AutoplayProgress Make(int64_t total) {
        // The callback reads the fixture's own clock, so adding to `now` moves time for a progress
        // object already made.
        return AutoplayProgress(total, file, [this] { return now; });
    }
    std::string Written() {
        std::fflush(file);
        std::rewind(file);
        std::string text;
        for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
        return text;
    }
    void TearDown() override { std::fclose(file); }
};

TEST_F(AutoplayProgressTest, AShortRunPrintsNothing) {
    AutoplayProgress progress = Make(1000);
    now += 2900ms;
    progress.Update(999);
    progress.Finish();
    EXPECT_EQ(Written(), "");
}

TEST_F(AutoplayProgressTest, ALongRunShowsGamesRateAndTimeLeftNowAndThen) {
    AutoplayProgress progress = Make(100000);
    now += 4s;
    progress.Update(10000);
    now += 5s;
    progress.Update(20000);  // too soon after the last line for a file
    now += 6s;
    // The rate covers the whole run: 37500 games in 15 s is 2500 a second, so the other 62500 need
    // 25 s.
    progress.Update(37500);
    progress.Finish();
    EXPECT_EQ(Written(),
              "velmora: 10000 of 100000 games, 2500 games/s, 36 s left\n"
              "velmora: 37500 of 100000 games, 2500 games/s, 25 s left\n");
}

TEST_F(AutoplayProgressTest, TimeLeftReadsInMinutesAndHours) {
    AutoplayProgress progress = Make(10000000);
    now += 10s;
    // At 100 games/s the 9999000 left take 99990 s; hours and minutes are shown and the last 30 s
    // dropped.
    progress.Update(1000);
    now += 20s;
    progress.Update(2000000);
    EXPECT_EQ(Written(),
              "velmora: 1000 of 10000000 games, 100 games/s, 27 h 46 min left\n"
              "velmora: 2000000 of 10000000 games, 66667 games/s, 2 min 0 s left\n");
}

}  // namespace
}  // namespace Morvane
