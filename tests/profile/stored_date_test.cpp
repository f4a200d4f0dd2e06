/*
 * Checks day counts between two wall-clock moments and the reading of dates kept as text in the
 * preference store. The stored-date test seeds one readable and one unreadable text in a single
 * app run. Its steps build on each other: the first read of the bad text moves it, and the last
 * read relies on that.
 */
#include "profile/stored_date.h"

#include "profile/profile_fixture.h"

namespace Morvane::testing {
namespace {

using namespace std::chrono;

TEST(WholeDays, CountWhole24HourPeriodsTowardZero) {
    const WallSeconds from{local_days{2026y / 1 / 15} + 12h};
    const struct {
        seconds elapsed;
        // Negative spans show the direction of rounding: -30h gives -1, where rounding down would
        // give -2.
        int days;
    } table[] = {{0s, 0},  {23h, 0},  {24h - 1s, 0}, {24h, 1},   {47h, 1},   {50h, 2},
                 {-1s, 0}, {-23h, 0}, {-24h, -1},    {-30h, -1}, {-49h, -2}, {120h, 5}};
    for (const auto& c : table)
        EXPECT_EQ(WholeDays(from, from + c.elapsed), c.days) << c.elapsed.count() << " s";
    // A fraction of a second never makes a day.
    EXPECT_EQ(WholeDays(from, from + 24h - milliseconds(1)), 0);
}

class StoredDateTest : public ProfileTest {};

TEST_F(StoredDateTest, ReadsItsOwnTextAndMovesAnythingElseAside) {
    auto& app = Launch({{"good", "1/15/2026 2:00:00 PM"}, {"bad", "15/01/2026 14:00"}});
    auto good = ReadStoredDate(*app.prefs, "good");
    ASSERT_TRUE(good);
    EXPECT_EQ(*good, WallSeconds{local_days{2026y / 1 / 15} + 14h});
    // A missing key gives an empty result too, but isn't reported as damage.
    EXPECT_FALSE(ReadStoredDate(*app.prefs, "missing"));
    EXPECT_FALSE(LogHas("missing"));

    EXPECT_FALSE(ReadStoredDate(*app.prefs, "bad"));
    EXPECT_EQ(std::get<std::string>(app.Committed().at("bad.damaged")), "15/01/2026 14:00");
    EXPECT_EQ(app.Committed().count("bad"), 0u);
    EXPECT_TRUE(LogHas("\"bad\""));
    engine::Log::ClearCaptured();
    // The text now sits under "bad.damaged", so this read finds no "bad" key and has nothing to
    // report.
    EXPECT_FALSE(ReadStoredDate(*app.prefs, "bad"));
    EXPECT_FALSE(LogHas("\"bad\"")) << "reported once";
}

}  // namespace
}  // namespace Morvane::testing
