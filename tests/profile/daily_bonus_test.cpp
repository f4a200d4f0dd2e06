/*
 * Presses the packages of the daily bonus panel while moving the device clock, and checks what is
 * offered, paid and stored. Each opening of the panel works out the offer from two stored times:
 * DailyBonus, the first claim of the cycle, and LastTimeOfDB, the latest one. Whole days since the
 * first claim choose the package, so 30 hours give one day and package 2. Too long a gap since the
 * latest claim starts the cycle again, and a fifth claim ends it.
 */
#include "profile/daily_bonus.h"

#include <set>

#include "profile/panel_fixture.h"

namespace Morvane::testing {
namespace {

// A test that needs saved values must fill `stored` before Open, which hands them to Start before
// the panel is built and shown.
class DailyBonusTest : public PanelTest {
protected:
    void Open() {
        Start(stored);
        bonus = BuildDailyBonus(canvas);
        Show(bonus.panel);
    }
    // Closes the panel, lets `hours` pass on the device clock and opens it again.
    void Reopen(double hours) {
        // Hiding comes first, so the new hour is met by the next opening and not by a panel
        // already on screen.
        Hide(bonus.panel);
        ShiftHours(hours);
        Show(bonus.panel);
    }
    // Does not ask whether the day is offered, so tests can also press a package that must pay
    // nothing.
    void Claim(int day) { Press(bonus.panel, Path(day)); }
    static std::string Path(int day) { return "Dialog/Packages/OnClick" + std::to_string(day); }
    bool Marker(int day, const char* name) { return Shown(bonus.panel, Path(day) + "/" + name); }
    std::string Message() { return bonus.screen->message->text; }
    // The day whose package is offered, 0 when none is.
    int Offered() {
        int offered = 0;
        for (int day = 1; day <= 5; ++day)
            if (Marker(day, "Today")) {
                // With markers on days 2 and 4, `offered` is still 2 when day 4 is reached, and
                // the check fails.
                EXPECT_EQ(offered, 0) << "two packages offered";
                offered = day;
            }
        return offered;
    }
    std::vector<int> Disabled() {
        std::vector<int> days;
        for (int day = 1; day <= 5; ++day)
            if (Marker(day, "Disable")) days.push_back(day);
        return days;
    }
    // Looks at committed values, so a key that was set but not yet committed does not count.
    bool HasKey(const std::string& key) { return run->Committed().count(key) > 0; }

    Stored stored;
    dialog::PanelOf<DailyBonus> bonus;
};

TEST_F(DailyBonusTest, FirstClaimPaysTheFirstPackageAndRecordsBothTimes) {
    Open();
    EXPECT_EQ(bonus.panel->name(), "dailyBonus");
    EXPECT_EQ(Offered(), 1);
    EXPECT_EQ(Message(), "Ready to get bonus!");
    // Read after opening, so the test needs no knowledge of the starting balance, just the
    // difference.
    const int32_t before = run->Profile().coins();

    const size_t commits = run->prefs->commits.size();
    Claim(1);
    EXPECT_EQ(run->Profile().coins(), before + 1000);
    // The claim's times and its coins are one commit: no crash counts the day unpaid or pays it twice.
    ASSERT_EQ(run->prefs->commits.size(), commits + 1);
    EXPECT_EQ(run->prefs->commits.back(),
              (std::set<std::string>{"Coins", "coinhistory", "DailyBonus", "LastTimeOfDB"}));
    ASSERT_EQ(run->Profile().coinHistory.size(), 1u);
    const CoinHistory& entry = run->Profile().coinHistory.back();
    EXPECT_EQ(entry.action, Actions::DailyBonus);
    EXPECT_EQ(entry.coins, "1000");
    EXPECT_EQ(entry.type, "Credit");
    EXPECT_EQ(std::get<std::string>(run->Committed().at("DailyBonus")), "1/15/2026 12:00:00 PM");
    // On a first claim both keys hold the same time. Later claims move LastTimeOfDB alone.
    EXPECT_EQ(run->Committed().at("LastTimeOfDB"), run->Committed().at("DailyBonus"));
    EXPECT_EQ(Message(), "Come back tomorrow for more reward!");
    EXPECT_EQ(Offered(), 0);
    EXPECT_EQ(Disabled(), std::vector<int>{1});
    EXPECT_EQ(run->Clips(), std::vector<std::string>{EffectClip(SoundEffect::CoinsPaid)});

    GameObject* burst = bonus.screen->coinExplosion[0];
    EXPECT_TRUE(burst->activeSelf());
    // The burst lasts two seconds: still on at 1.99, off at 2.01.
    Advance(1.99);
    EXPECT_TRUE(burst->activeSelf());
    Advance(0.02);
    EXPECT_FALSE(burst->activeSelf());
}

TEST_F(DailyBonusTest, OnlyThePackageOfferedTodayTakesAPress) {
    Open();
    const int32_t before = run->Profile().coins();
    // Day 1 is on offer, so day 3 must leave coins, times and history untouched.
    Claim(3);
    EXPECT_EQ(run->Profile().coins(), before);
    EXPECT_FALSE(HasKey("DailyBonus"));
    EXPECT_TRUE(run->Profile().coinHistory.empty());
}

TEST_F(DailyBonusTest, TenHoursAfterAClaimNothingIsOfferedAndTheLaterPackagesPulse) {
    Open();
    Claim(1);
    Reopen(10);
    EXPECT_EQ(Offered(), 0);
    EXPECT_EQ(Disabled(), std::vector<int>{1});
    EXPECT_EQ(Message(), "Come back tomorrow for more reward!");  // kept: nothing new to say

    // Packages 2 to 5 swell in turn, 0.1 s each, after 0.2 s.
    auto scale = [&](int day) { return bonus.screen->packages[size_t(day - 1)]->rect.localScale.x; };
    // Checks fall just inside each turn: nothing at 0.19 s, package 2 at 0.21, package 3 at 0.31,
    // 4 at 0.41 and 5 at 0.51. The last check, at 0.64 s, comes after the final turn.
    Advance(0.19);
    EXPECT_EQ(scale(2), 1.0f);
    for (int day = 2; day <= 5; ++day) {
        Advance(0.02);
        EXPECT_FLOAT_EQ(scale(day), 1.1f) << "day " << day;
        for (int other = 1; other <= 5; ++other)
            if (other != day) {
                EXPECT_EQ(scale(other), 1.0f) << "day " << other << " while " << day;
            }
        Advance(0.08);
    }
    Advance(0.05);
    EXPECT_EQ(scale(5), 1.0f);
}

TEST_F(DailyBonusTest, ThirtyHoursAfterTheFirstClaimTheSecondIsOffered) {
    Open();
    Claim(1);
    Reopen(30);
    EXPECT_EQ(Offered(), 2);
    EXPECT_EQ(Disabled(), std::vector<int>{1});
    EXPECT_EQ(Message(), "Ready to get bonus!");
    const int32_t before = run->Profile().coins();
    Claim(2);
    EXPECT_EQ(run->Profile().coins(), before + 2000);
    EXPECT_EQ(run->Profile().coinHistory.back().coins, "2000");
    EXPECT_EQ(Disabled(), (std::vector<int>{1, 2}));
}

TEST_F(DailyBonusTest, AnOfferLeftUnclaimedIsWithdrawnAtTheNextOpening) {
    // Day 1 claimed; 30 h later package 2 is offered and the panel closed; 20 h later the day is
    // missed and the cycle starts again: package 1 alone is offered, and package 2 takes no press.
    Open();
    Claim(1);
    Reopen(30);
    ASSERT_EQ(Offered(), 2);
    Reopen(20);
    EXPECT_EQ(Offered(), 1);
    const int32_t before = run->Profile().coins();
    Claim(2);
    EXPECT_EQ(run->Profile().coins(), before);
    Claim(1);
    EXPECT_EQ(run->Profile().coins(), before + 1000);
}

TEST_F(DailyBonusTest, AnOfferCarriedPastByADayIsWithdrawn) {
    // Package 3 offered and left; a day later the offer has moved on to package 4 (the days count
    // from the cycle's first claim): package 3 is shaded as passed and takes no press.
    Open();
    Claim(1);
    Reopen(25);
    Claim(2);
    Reopen(24);
    ASSERT_EQ(Offered(), 3);
    // The first claim was 72 hours ago, three whole days, which gives package 4. The latest was 47
    // hours ago, so the cycle still runs.
    Reopen(23);
    EXPECT_EQ(Offered(), 4);
    const int32_t before = run->Profile().coins();
    Claim(3);
    EXPECT_EQ(run->Profile().coins(), before);
    Claim(4);
    EXPECT_EQ(run->Profile().coins(), before + 4000);
}

TEST_F(DailyBonusTest, FiftyHoursAfterTheLatestClaimTheCycleStartsAgain) {
    Open();
    Claim(1);
    Reopen(25);
    Claim(2);
    Reopen(50);
    // A restart removes both times, so the next claim is recorded as a first one.
    EXPECT_FALSE(HasKey("DailyBonus"));
    EXPECT_FALSE(HasKey("LastTimeOfDB"));
    EXPECT_EQ(Offered(), 1);
    EXPECT_TRUE(Disabled().empty());
    EXPECT_EQ(Message(), "Ready to get bonus!");
}

TEST_F(DailyBonusTest, FourDaysClaimedThenBack49HoursLaterStartsAgainFromTheFirst) {
    Open();
    Claim(1);
    // Steps of 25 hours put the openings at 25, 50 and 75 hours, which are one, two and three
    // whole days after the first claim.
    for (int day = 2; day <= 4; ++day) {
        Reopen(25);
        ASSERT_EQ(Offered(), day);
        Claim(day);
    }
    // Now 124 hours after the first claim, past five days, but with four claims the cycle was not
    // finished, so it restarts instead of reading as achieved.
    Reopen(49);
    EXPECT_EQ(Offered(), 1);
    EXPECT_TRUE(Disabled().empty());
    EXPECT_FALSE(HasKey("DailyBonus"));
}

TEST_F(DailyBonusTest, TheFifthClaimCompletesTheCycleForGood) {
    Open();
    Claim(1);
    for (int day = 2; day <= 5; ++day) {
        Reopen(25);
        ASSERT_EQ(Offered(), day);
        Claim(day);
    }
    // DailyBonus is missing from this set because the first claim's time is not rewritten.
    EXPECT_EQ(run->prefs->commits.back(), (std::set<std::string>{"Coins", "coinhistory", "LastTimeOfDB",
                                                                 "FinishedDailyBonus", "achievements"}))
        << "the fifth claim and the cycle's end are one commit";
    EXPECT_EQ(run->Profile().coinHistory.back().coins, "5000");
    EXPECT_EQ(run->Profile().achievements[1].id, "achievement2");
    EXPECT_EQ(run->Profile().achievements[1].fillAmount, 1.0f);
    // The achievement is full but not yet claimed: status turns true on claiming.
    EXPECT_FALSE(run->Profile().achievements[1].status);
    EXPECT_EQ(std::get<int>(run->Committed().at("FinishedDailyBonus")), 1);
    EXPECT_EQ(Message(), "You achieved 5 days rewards.");

    // Four whole days after the first claim the cycle still reads as claimed today; from five on it
    // is over.
    Reopen(10);  // 110 h after the first claim
    EXPECT_EQ(Offered(), 0);
    Reopen(10);  // 120 h
    EXPECT_EQ(Message(), "You already achieved this rewards.");
    EXPECT_EQ(Disabled(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Offered(), 0);
    // Unlike a restart, a finished cycle keeps its first time.
    EXPECT_TRUE(HasKey("DailyBonus"));
}

TEST_F(DailyBonusTest, AClockSetBackOffersNothing) {
    Open();
    Claim(1);
    Reopen(-30);
    EXPECT_EQ(Offered(), 0);
    EXPECT_EQ(Disabled(), std::vector<int>{1});  // as the claim left it
    // The shift is -20 hours, so the clock stands 50 hours before the claim.
    Reopen(-30 + 10);                            // still before the claim: nothing new
    EXPECT_EQ(Offered(), 0);
}

TEST_F(DailyBonusTest, AnUnreadableStoredDateIsKeptAsideAndTheCycleStartsAfresh) {
    const struct {
        const char* name;
        Stored stored;
        const char* damagedKey;
    } cases[] = {
        {"first claim in another culture",
         {{"DailyBonus", "15.01.2026 12:00:00"}, {"LastTimeOfDB", "1/15/2026 12:00:00 PM"}},
         "DailyBonus"},
        {"latest claim damaged",
         {{"DailyBonus", "1/15/2026 12:00:00 PM"}, {"LastTimeOfDB", "garbage"}},
         "LastTimeOfDB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines logged by the previous case must not satisfy the LogHas check of this one.
        engine::Log::ClearCaptured();
        stored = c.stored;
        Open();
        EXPECT_EQ(Offered(), 1);
        EXPECT_EQ(Message(), "Ready to get bonus!");
        const std::string key = c.damagedKey;
        // The unreadable text moves unchanged to a key with ".damaged" added, and the original key
        // goes, so the next opening does not meet it again.
        EXPECT_EQ(run->Committed().at(key + ".damaged"), c.stored.at(key));
        EXPECT_FALSE(HasKey(key));
        EXPECT_TRUE(LogHas("\"" + key + "\""));
    }
}

}  // namespace
}  // namespace Morvane::testing
