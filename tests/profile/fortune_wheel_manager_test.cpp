/*
 * Spins the fortune wheel with scripted random numbers and checks the pick, the turn, the payment
 * and the one-day lock. A press picks a sector by weight and commits the lock time with the reward
 * still owed; four seconds later the landing pays that reward and clears it in one commit. If the
 * app closes in between, PayInterruptedSpin settles the debt in the next run. Advance runs engine
 * time, which moves the wheel and the countdown's updates, while the lock follows the device
 * clock, moved by ShiftHours and ShiftSeconds.
 */
#include "profile/fortune_wheel_manager.h"

#include <cmath>
#include <map>
#include <set>

#include "platform/core/random.h"
#include "profile/panel_fixture.h"

namespace Morvane::testing {
namespace {

class FortuneWheelTest : public PanelTest {
protected:
    // Calling it again with the committed values of the last run stands for a restart of the app.
    void Open(Stored storedValues = {}) {
        Start(std::move(storedValues));
        wheel = BuildFortuneWheel(canvas);
        Show(wheel.panel);
    }
    FortuneWheelManager& Wheel() { return *wheel.screen; }
    void PressSpin() { Press(wheel.panel, "Dialog/Side/TurnWheelButtonClick"); }
    std::string Time() { return Wheel().time->text; }
    // Negative values are clockwise turns, and full turns are not taken off while the wheel moves.
    float Rotation() { return Wheel().Circle->rect.localRotation; }

    // The sector each r from 1 up picks, with these weights.
    std::map<int, int> PicksPerSector(std::vector<int32_t> weights) {
        // The built sectors are replaced by bare ones with weights alone, so after this call the
        // wheel is fit for more picks but not for a real spin.
        Wheel().Sectors.clear();
        int32_t total = 0;
        for (int32_t w : weights) {
            FortuneWheelSector s;
            s.Probability = w;
            Wheel().Sectors.push_back(std::move(s));
            total += w;
        }
        std::map<int, int> picks;
        // r stops at total - 1, so the counts add up to one less than the weights and the last
        // sector comes out one short. With 100, 300 and 600, r 1 to 100 picks sector 0, 101 to 400
        // sector 1, and 401 to 999 sector 2, which is 599 picks.
        for (int r = 1; r < total; ++r) {
            engine::Random::Script({r});
            Wheel().TurnWheel(false);
            ++picks[Wheel()._finalSector];
        }
        // Each pick started a turn that nobody let finish; this keeps the last one from counting
        // as still running.
        Wheel()._isStarted = false;
        return picks;
    }

    dialog::PanelOf<FortuneWheelManager> wheel;
};

TEST_F(FortuneWheelTest, EachSectorIsWrittenOnTheWheel) {
    Open();
    EXPECT_EQ(wheel.panel->name(), "dailySpin");
    // ASSERT, because the loop uses one index for both lists.
    ASSERT_EQ(Wheel().Sectors.size(), WheelSectors().size());
    for (size_t j = 0; j < Wheel().Sectors.size(); ++j) {
        const FortuneWheelSector& s = Wheel().Sectors[j];
        EXPECT_EQ(s.RewardValue, std::to_string(WheelSectors()[j].coins));
        EXPECT_EQ(s.ValueTextObject->GetComponent<engine::Text>()->text, s.RewardValue);
        EXPECT_EQ(s.ValueTextObject->parent(), Wheel().Circle) << "the values turn with the wheel";
    }
    int32_t total = 0;
    for (const auto& s : WheelSectors()) total += s.weight;
    // The weights are thus thousandths, and scripted values from 1 to 999 cover the sectors.
    EXPECT_EQ(total, 1000);
}

TEST_F(FortuneWheelTest, SectorsSitWhereTheirClockwiseTurnBringsThemUnderThePointer) {
    Open();
    const float step = 360.f / float(Wheel().Sectors.size());
    for (int j = 0; j < int(Wheel().Sectors.size()); ++j) {
        EXPECT_EQ(Wheel().SectorAngle(j), step * float(j + 1));
        // Turned clockwise by that angle, the sector's label stands upright at the top of the wheel.
        GameObject* value = Wheel().Sectors[size_t(j)].ValueTextObject;
        // Negative because the turn is clockwise. The two lines below rotate the label's position
        // by it; x near 0 with y above 0 means the top of the wheel.
        const double turn = -Wheel().SectorAngle(j) * M_PI / 180;
        const engine::Vec2 p = value->rect.anchoredPosition;
        const double x = p.x * std::cos(turn) - p.y * std::sin(turn),
                     y = p.x * std::sin(turn) + p.y * std::cos(turn);
        EXPECT_NEAR(x, 0, 0.01) << "sector " << j;
        EXPECT_GT(y, 0) << "sector " << j;
        // The remainder brings the difference into -180 to 180, so angles a full turn apart count
        // as equal.
        EXPECT_NEAR(std::remainder(value->rect.localRotation - Wheel().SectorAngle(j), 360.0), 0, 0.01);
    }
}

TEST_F(FortuneWheelTest, PickTableFollowsTheWeights) {
    Open();
    EXPECT_EQ(PicksPerSector({100, 300, 600}), (std::map<int, int>{{0, 100}, {1, 300}, {2, 599}}));
    // A sector of weight 0 must have no entry in the map at all, not one with a low count.
    EXPECT_EQ(PicksPerSector({100, 0, 100}), (std::map<int, int>{{0, 100}, {2, 99}}));
    std::map<int, int> even = PicksPerSector(std::vector<int32_t>(8, 100));
    for (int j = 0; j < 7; ++j) EXPECT_EQ(even[j], 100) << j;
    EXPECT_EQ(even[7], 99);
}

TEST_F(FortuneWheelTest, ASpinTurnsForFourSecondsAndPaysTheSectorItStopsOn) {
    Open();
    EXPECT_TRUE(Wheel().Spin->interactable);
    const int32_t before = run->Profile().coins();
    engine::Random::Script({401});  // 200 + 180 + ... : r 401 lands on sector 2 (250 coins)
    PressSpin();
    ASSERT_TRUE(Wheel()._isStarted);
    EXPECT_EQ(Wheel()._finalSector, 2);
    // Sector 2 is the third step of 45 degrees, 135, and five full turns of 360 add 1800.
    EXPECT_EQ(Wheel()._finalAngle, 135 + 1800);
    EXPECT_FALSE(Wheel().Spin->interactable);

    // Half way in time is half way in angle (the ease is symmetric), and the turn is clockwise.
    const double started = Engine().time;
    // Short frames are needed to stop close to the half-way point; the angle is then compared with
    // -967.5.
    run->runner.SetMaxFrame(1.0 / 60);
    Advance(2.0);
    EXPECT_NEAR(Engine().time - started, 2.0, 1e-9);
    EXPECT_NEAR(Rotation(), -(135 + 1800) / 2.0, 2.0);
    EXPECT_TRUE(Wheel()._isStarted);

    // 3.99 s into the turn the wheel still moves; the next step, to 4.04 s, passes the end.
    Advance(1.99);
    EXPECT_TRUE(Wheel()._isStarted);
    EXPECT_FALSE(Shown(wheel.panel, "Dialog/EarnCoinPanel"));
    Advance(0.05);
    EXPECT_FALSE(Wheel()._isStarted);
    EXPECT_NEAR(Rotation(), -(135 + 1800), 0.01);
    // The full turns are dropped, leaving the angle from which the next spin sets off.
    EXPECT_EQ(Wheel()._startAngle, 135);

    EXPECT_TRUE(Shown(wheel.panel, "Dialog/EarnCoinPanel"));
    EXPECT_EQ(TextAt(wheel.panel, "Dialog/EarnCoinPanel/Coins"), "250");
    EXPECT_EQ(run->Profile().coins(), before + 250);
    EXPECT_TRUE(run->BalanceCommittedWithItsLedgerEntry());
    ASSERT_EQ(run->Profile().coinHistory.size(), 1u);
    EXPECT_EQ(run->Profile().coinHistory[0].action, Actions::DailySpin);
    EXPECT_EQ(run->Profile().coinHistory[0].coins, "250");
    EXPECT_EQ(run->Profile().coinHistory[0].type, "Credit");
    EXPECT_EQ(std::get<std::string>(run->Committed().at("LastTurnTime")), "1/15/2026 12:00:00 PM");
    for (GameObject* effect : Wheel().explosion) EXPECT_TRUE(effect->activeSelf());
    EXPECT_EQ(run->Clips(), std::vector<std::string>{EffectClip(SoundEffect::CoinsPaid)});
    EXPECT_FALSE(Wheel().Spin->interactable);
    // The text runs one second behind what is left, so a lock that has just begun shows 23:59:59.
    EXPECT_EQ(Time(), "Next Spin : 23:59:59");
}

TEST_F(FortuneWheelTest, ASpinStoresItsLockAndRewardAsItStartsAndPaysInOneCommit) {
    Open();
    engine::Random::Script({401});  // sector 2, 250 coins
    const size_t commits = run->prefs->commits.size();
    PressSpin();
    ASSERT_EQ(run->prefs->commits.size(), commits + 1);
    // Storing both as the turn starts means that closing the app early neither loses the reward
    // nor frees the wheel.
    EXPECT_EQ(run->prefs->commits.back(), (std::set<std::string>{"LastTurnTime", "PendingTurnReward"}));
    EXPECT_EQ(std::get<int>(run->Committed().at("PendingTurnReward")), 250);

    Advance(4.1);
    ASSERT_EQ(run->prefs->commits.size(), commits + 2);
    // The debt goes in the same commit that adds the coins, so no crash can leave it to be paid a
    // second time.
    EXPECT_EQ(run->prefs->commits.back(),
              (std::set<std::string>{"Coins", "coinhistory", "LastTurnTime", "PendingTurnReward"}));
    EXPECT_EQ(run->Committed().count("PendingTurnReward"), 0u);
}

TEST_F(FortuneWheelTest, ASpinCutShortIsPaidAtTheNextStartAndNotSpunAgain) {
    Open();
    engine::Random::Script({401});
    PressSpin();
    Advance(3.6);  // the landing sector is in sight
    Hide(wheel.panel);
    const int32_t before = run->Profile().coins();
    Stored committed = run->Committed();

    // The app closed there. The next run finds the wheel locked and pays the spin's 250 coins once.
    Open(committed);
    EXPECT_FALSE(Wheel().Spin->interactable);
    // Showing the panel pays nothing by itself; the call below does.
    EXPECT_EQ(run->Profile().coins(), before);
    FortuneWheelManager::PayInterruptedSpin(Engine());
    EXPECT_EQ(run->Profile().coins(), before + 250);
    EXPECT_TRUE(run->BalanceCommittedWithItsLedgerEntry());
    ASSERT_EQ(run->Profile().coinHistory.size(), 1u);
    EXPECT_EQ(run->Profile().coinHistory[0].action, Actions::DailySpin);
    EXPECT_EQ(run->Profile().coinHistory[0].coins, "250");
    EXPECT_EQ(run->Committed().count("PendingTurnReward"), 0u);
    EXPECT_EQ(run->Committed().at("LastTurnTime"), committed.at("LastTurnTime")) << "the lock is the spin's";
    // The first call removed the debt, so a second one finds nothing to pay.
    FortuneWheelManager::PayInterruptedSpin(Engine());
    EXPECT_EQ(run->Profile().coins(), before + 250);
}

TEST_F(FortuneWheelTest, ASpinHiddenAndShownAgainLandsAndPaysOnce) {
    Open();
    engine::Random::Script({401});
    PressSpin();
    Advance(2);
    Hide(wheel.panel);
    const int32_t before = run->Profile().coins();
    Show(wheel.panel);
    Advance(2.5);
    EXPECT_EQ(run->Profile().coins(), before + 250);
    // The landing has already cleared the debt, so the spin is not paid again through this path.
    FortuneWheelManager::PayInterruptedSpin(Engine());
    EXPECT_EQ(run->Profile().coins(), before + 250);
}

TEST_F(FortuneWheelTest, TheNextSpinStartsWhereTheLastOneEnded) {
    // Two days back, so the wheel is free although it has been spun before.
    Open({{"LastTurnTime", "1/13/2026 12:00:00 PM"}});
    engine::Random::Script({1});
    PressSpin();
    Advance(4.1);
    EXPECT_EQ(Wheel()._startAngle, 45);
    Wheel().Spin->interactable = true;  // as a day later
    engine::Random::Script({999});
    Wheel().TurnWheel(false);
    // r 999 falls in the last of eight sectors, 8 times 45 degrees, plus the five full turns.
    EXPECT_EQ(Wheel()._finalAngle, 360 + 1800);
    run->runner.SetMaxFrame(1.0 / 60);
    // A single frame shows where the turn begins: just past -45 degrees, not back at 0.
    Advance(1.0 / 60);
    EXPECT_LT(Rotation(), -45) << "the turn goes on from 45 degrees";
    EXPECT_GT(Rotation(), -46);
}

TEST_F(FortuneWheelTest, TheCountdownShowsWhatIsLeftOfTheDay) {
    Open({{"LastTurnTime", "1/15/2026 12:00:00 PM"}});
    // After 3723 s, 22:57:57 is left, and the text shows one second less.
    const struct {
        double elapsed;
        const char* text;
    } table[] = {
        {0, "Next Spin : 23:59:59"},         {3723, "Next Spin : 22:57:56"},  // 1 h 2 min 3 s
        {12 * 3600, "Next Spin : 11:59:59"}, {86399, "Next Spin : 00:00:00"},
        {-90, "Next Spin : 24:01:29"},  // a clock set back counts on beyond a day
    };
    double at = 0;
    for (const auto& c : table) {
        // The table gives times since the spin, so the clock moves by the difference from the row
        // before; the last row moves it back by 86489 s.
        ShiftSeconds(c.elapsed - at);
        at = c.elapsed;
        Advance(1);
        EXPECT_EQ(Time(), c.text) << c.elapsed << " s";
        EXPECT_FALSE(Wheel().Spin->interactable);
    }
}

TEST_F(FortuneWheelTest, TheLockOutlivesARestartAndEndsExactlyADayAfterTheReward) {
    Open();
    // No number is scripted, since the test holds for whichever sector comes up.
    PressSpin();
    Advance(4.1);
    Stored committed = run->Committed();

    // The app starts again (its device clock back at the moment of the reward) and five hours pass:
    // still locked, counting on from the stored time.
    Open(committed);
    ShiftHours(5);
    Advance(1);
    EXPECT_FALSE(Wheel().Spin->interactable);
    EXPECT_EQ(Time(), "Next Spin : 18:59:59");

    // With the five hours before, this makes 86399 s, one second short of a day: the text reads
    // zero, but the lock still holds.
    ShiftSeconds(19 * 3600 - 1);
    Advance(1);
    EXPECT_EQ(Time(), "Next Spin : 00:00:00");
    EXPECT_TRUE(Wheel().IsInvoking("CheckSpinTime"));
    ShiftSeconds(1);
    Advance(1);
    EXPECT_EQ(Time(), "Ready to Spin!");
    EXPECT_TRUE(Wheel().Spin->interactable);
    // Once the wheel is free the repeated check stops; a wheel that was never spun does not start
    // it.
    EXPECT_FALSE(Wheel().IsInvoking("CheckSpinTime"));
}

TEST_F(FortuneWheelTest, NeverSpunIsReadyWithTheInitialText) {
    Open();
    EXPECT_TRUE(Wheel().Spin->interactable);
    EXPECT_EQ(Time(), "Spin the wheel!");
    EXPECT_FALSE(Wheel().IsInvoking("CheckSpinTime"));
}

TEST_F(FortuneWheelTest, AnUnreadableLastTurnIsKeptAsideAndTheWheelIsFree) {
    // A time in another format cannot be read, so it is set aside under a new key and the wheel is
    // opened rather than locked on a time nobody can count from.
    Open({{"LastTurnTime", "2026-01-15 12:00"}});
    EXPECT_TRUE(Wheel().Spin->interactable);
    EXPECT_EQ(std::get<std::string>(run->Committed().at("LastTurnTime.damaged")), "2026-01-15 12:00");
    EXPECT_EQ(run->Committed().count("LastTurnTime"), 0u);
    EXPECT_TRUE(LogHas("\"LastTurnTime\""));
}

}  // namespace
}  // namespace Morvane::testing
