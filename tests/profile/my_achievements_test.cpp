/*
 * Drives the achievements panel in a faked run of the app. A panel test starts the run, prepares
 * the profile or the device, then builds and shows the panel and moves the clock until its rows
 * stand. It then reads the rows' labels and claim buttons and, after a press, the balance, the
 * ledger, the commits and the sounds. Progress is made before the rows come, because the tests
 * read what the rows show from then on. The last test checks without a panel how a progress number
 * is written.
 */
#include "profile/my_achievements.h"

#include <set>

#include "profile/panel_fixture.h"
#include "profile/player_info.h"

namespace Morvane::testing {
namespace {

class AchievementsPanelTest : public PanelTest {
protected:
    // Keeps a run the test has already started, so a test can call Start, set things up and then
    // open the panel on that same run. One second is enough for all rows: the fifth comes about
    // 0.6 s after the panel is shown.
    void Open() {
        if (!run) Start();
        screen = BuildAchievements(canvas);
        Show(screen.panel);
        Advance(1);
    }
    GameObject* Content() { return screen.screen->content; }
    GameObject* Row(const std::string& id) { return Content()->Find(id); }
    std::vector<std::string> OutOf() {
        std::vector<std::string> texts;
        for (const auto& row : Content()->children()) texts.push_back(TextAt(row.get(), "Progress/OutOf"));
        return texts;
    }

    dialog::PanelOf<MyAchievements> screen;
};

TEST_F(AchievementsPanelTest, ANewPlayerSeesFiveRowsInProgress) {
    Open();
    EXPECT_EQ(screen.panel->name(), "achievement");
    EXPECT_EQ(OutOf(), (std::vector<std::string>{"0/1", "0/1", "0/10", "0/20", "0/30"}));
    for (const auto& row : Content()->children()) {
        EXPECT_TRUE(Shown(row.get(), "ClaimIdle")) << row->name();
        EXPECT_FALSE(Shown(row.get(), "ClaimNow")) << row->name();
    }
    EXPECT_EQ(TextAt(Row("achievement3"), "Description"), "Get 5000 coins by winning first 10 games");
}

// The platform is set before the panel is built. Four rows with "achievement2" first mean that the
// row left out is "achievement1".
TEST_F(AchievementsPanelTest, AnIPhoneHasNoFacebookRow) {
    Start();
    run->device->SetPlatform(engine::PlatformKind::IPhone);
    Open();
    ASSERT_EQ(Content()->childCount(), 4u);
    EXPECT_EQ(Content()->GetChild(0)->name(), "achievement2");
}

TEST_F(AchievementsPanelTest, RowsComeOneByOneAfterAPause) {
    Start();
    screen = BuildAchievements(canvas);
    Show(screen.panel);
    Advance(0.19);
    EXPECT_EQ(Content()->childCount(), 0u);
    for (size_t n = 1; n <= 5; ++n) {
        // The first step ends at 0.19 + 0.02 = 0.21 s, just past the pause; the later ones end at
        // 0.31, 0.41, 0.51 and 0.61 s, each just past one more row.
        Advance(n == 1 ? 0.02 : 0.1);
        EXPECT_EQ(Content()->childCount(), n);
    }
}

TEST_F(AchievementsPanelTest, AReadyAchievementIsClaimedOnceAndStaysClaimed) {
    Start();
    run->Profile().CompleteAchievement("achievement2");
    Open();
    EXPECT_EQ(TextAt(Row("achievement2"), "Progress/OutOf"), "1/1");
    EXPECT_FLOAT_EQ(
        Row("achievement2")->Find("Progress/FillAmount")->GetComponent<engine::Image>()->fillAmount, 1);
    EXPECT_TRUE(Shown(Row("achievement2"), "ClaimNow"));
    EXPECT_FALSE(Shown(Row("achievement2"), "ClaimIdle"));

    const int32_t before = run->Profile().coins();
    // Counted after the panel is open, so that the press alone accounts for the difference.
    const size_t commits = run->prefs->commits.size();
    Press(Row("achievement2"), "ClaimNow");
    EXPECT_EQ(run->Profile().coins(), before + 5000);
    // The reward and the record claimed are one commit: no crash can pay it twice or claim it unpaid.
    ASSERT_EQ(run->prefs->commits.size(), commits + 1);
    // The key sets must be equal, so an extra key in this commit fails the test as well as a
    // lacking one.
    EXPECT_EQ(run->prefs->commits.back(), (std::set<std::string>{"Coins", "coinhistory", "achievements"}));
    ASSERT_EQ(run->Profile().coinHistory.size(), 1u);
    EXPECT_EQ(run->Profile().coinHistory[0].action, Actions::Achievement);
    EXPECT_EQ(run->Profile().coinHistory[0].coins, "5000");
    EXPECT_EQ(run->Profile().coinHistory[0].type, "Credit");
    EXPECT_FALSE(Shown(Row("achievement2"), "ClaimNow"));
    EXPECT_FALSE(Shown(Row("achievement2"), "ClaimIdle"));
    EXPECT_EQ(run->Clips(), std::vector<std::string>{EffectClip(SoundEffect::CoinsPaid)});
    std::vector<Achievements> stored;
    ASSERT_TRUE(AchievementsFromJson(std::get<std::string>(run->Committed().at("achievements")), stored));
    // Index 1 is "achievement2". The flag is read from the committed text, not from memory, so it
    // would survive a restart.
    EXPECT_TRUE(stored[1].status);

    // Reopened: nothing left to claim; a completion step now changes nothing.
    Hide(screen.panel);
    run->Profile().CompleteAchievement("achievement2");
    Show(screen.panel);
    Advance(1);
    EXPECT_FALSE(Shown(Row("achievement2"), "ClaimNow"));
    EXPECT_FALSE(Shown(Row("achievement2"), "ClaimIdle"));
    EXPECT_TRUE(run->Profile().achievements[1].status);
    EXPECT_EQ(run->Profile().achievements[1].fillAmount, 1.0f);
}

TEST_F(AchievementsPanelTest, TenGamesMakeTheFirstGameAchievementReady) {
    Start();
    // Twelve games pass the first cap and no other: "achievement3" stops at 10, while the other
    // two reach 12.
    for (int game = 0; game < 12; ++game)
        for (auto [id, cap] :
             {std::pair{"achievement3", 10.f}, {"achievement4", 20.f}, {"achievement5", 30.f}})
            run->Profile().CountAchievement(id, cap);
    Open();
    EXPECT_EQ(OutOf(), (std::vector<std::string>{"0/1", "0/1", "10/10", "12/20", "12/30"}));
    EXPECT_TRUE(Shown(Row("achievement3"), "ClaimNow"));
    EXPECT_FALSE(Shown(Row("achievement4"), "ClaimNow"));
    // 12 of 20 games fill 0.6 of the bar.
    EXPECT_FLOAT_EQ(
        Row("achievement4")->Find("Progress/FillAmount")->GetComponent<engine::Image>()->fillAmount, 0.6f);
}

TEST(ProgressNumber, IsTheShortestGeneralForm) {
    // The float 0.1f is not exactly 0.1, so writing it with all the digits of a double would fail
    // here.
    const std::pair<float, const char*> table[] = {
        {0, "0"}, {7, "7"}, {30, "30"}, {0.5f, "0.5"}, {0.1f, "0.1"}};
    for (auto [value, text] : table) EXPECT_EQ(ProgressNumber(value), text);
}

}  // namespace
}  // namespace Morvane::testing
