/*
 * Opens the results panel over a running game and checks what it pays, shows, stores and plays. A
 * test arranges the round, profile or adverts first, then ShowResults activates the panel and runs
 * one frame, in which the dialog starts and pays. After that the test reads the labels, the
 * profile and the recorded preferences. Whatever should affect the payout therefore has to be in
 * place before ShowResults. Two parameterised suites run tables of cases, one for prizes and
 * levels, the other for achievement counters.
 */
#include <limits>
#include <nlohmann/json.hpp>

#include "game/game_fixture.h"
#include "game/game_user.h"
#include "game/result_dialog.h"
#include "game/target.h"
#include "platform/ui/image.h"
#include "profile/do_not_destroy.h"
#include "profile/fake_adverts.h"

namespace Morvane::testing {
namespace {

class ResultsTest : public GameFixture {
protected:
    // A game with its rows made and the stake taken (15000 − 3000 at level 1).
    GameScreen& Playing() {
        GameScreen& s = StartGame();
        Advance(0.5);
        return s;
    }
    // Shows the results panel as the game screen does and runs the frame in which the dialog starts.
    ResultDialog& ShowResults(GameScreen& s) {
        s.winGame->SetActive(true);
        // A frame of zero length starts the dialog without moving the clock, so a test can take
        // engine.time right afterwards as the moment the results opened.
        runner.Frame(0);
        auto* dialog = s.winGame->GetComponentInChildren<ResultDialog>(true);
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
    // A missing object fails the test with its path, while an object without a Text gives "<no
    // label>", so the caller's comparison fails readably instead of dereferencing null.
    static std::string TextAt(engine::GameObject* root, const std::string& path) {
        engine::GameObject* obj = root->Find(path);
        EXPECT_NE(obj, nullptr) << path;
        auto* text = obj ? obj->GetComponent<engine::Text>() : nullptr;
        return text ? text->text : "<no label>";
    }
    // Returns a reference into the profile's own list, so a test can write through it as well as
    // read. An unknown id fails the test; the first record is returned only because a reference
    // needs a target.
    Achievements& Record(const std::string& id) {
        for (auto& a : Profile().achievements)
            if (a.id == id) return a;
        ADD_FAILURE() << id;
        return Profile().achievements.front();
    }
};

// The amounts depend on each other: win is the sum of the prizes in won, and net is win less the
// stake. Pair and HighCard give 2000 + 1000 = 3000, hence "NET 0".
struct WinCase {
    const char* name;
    std::vector<Targets> won;
    int32_t win;              // level-1 prizes: 8000 7000 5000 4000 2000 1000
    const char* net;          // the prizes less the 3000 the game took
    const char* levelChange;  // empty: the balance stays at level 1, and nothing is announced
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of WinCase.
// Failures then print the case's name instead of the raw bytes.
void PrintTo(const WinCase& c, std::ostream* os) {
    *os << c.name;
}

class ResultsPaymentTest : public ResultsTest, public ::testing::WithParamInterface<WinCase> {};

// Follows one payout through every place it appears: the labels, the balance, the six panels, the
// coin history and the counter of won games.
TEST_P(ResultsPaymentTest, PaysExactlyTheKindsThePlayerClaimedFirst) {
    const WinCase& c = GetParam();
    GameScreen& s = Playing();
    // The expected totals below are built on 12000, so the test stops here if the stake was not
    // 3000.
    ASSERT_EQ(Profile().coins(), 12000);
    // Both values are taken before the results open, so the later checks measure only what the
    // payout added.
    const int32_t wins = Profile().totalWin();
    const size_t ledger = Profile().coinHistory.size();
    // Claimed as the player does: the payout is what the round says this player closed.
    for (Targets kind : c.won) s.CompleteClaim(kind, LocalId());
    ResultDialog& d = ShowResults(s);

    EXPECT_EQ(d.txtWinAmount->text, "WIN COINS " + std::to_string(c.win));
    EXPECT_EQ(Profile().coins(), 12000 + c.win);
    EXPECT_EQ(d.txtTotalAmount->text, "TOTAL COINS " + std::to_string(12000 + c.win));
    for (Targets kind : kAllTargets) {
        SCOPED_TRACE(TargetName(kind));
        const bool won = std::find(c.won.begin(), c.won.end(), kind) != c.won.end();
        engine::GameObject* panel = d.PanelOf(kind);
        // The Cancel mark is the inverse of a win: it is on for precisely the kinds missing from
        // c.won.
        EXPECT_EQ(panel->Find("ClaimDone/Cancel")->activeSelf(), !won);
        if (won) {
            EXPECT_EQ(TextAt(panel, "WinAmount"), std::to_string(s.TargetOf(kind)->winAmount));
        }
        // Every panel shows the player's hand, won or not.
        for (size_t k = 0; k < 3; ++k) {
            const std::string& card = s.TargetOf(kind)->cards[k];
            // Cards are indexed from 0 but the slots are named from 1, so k = 2 reads "Card3".
            const std::string slot = "Card" + std::to_string(k + 1);
            EXPECT_EQ(TextAt(panel, slot + "/Text"), s.CardNumber(card, false));
            EXPECT_EQ(panel->Find(slot)->GetComponent<engine::Image>()->sprite, s.CardImage(card));
        }
    }
    EXPECT_EQ(d.winParticle->activeSelf(), c.win > 0);
    EXPECT_EQ(TextAt(d.gameObject(), "Net"), c.net);
    EXPECT_EQ(d.txtLevelChange->gameObject()->activeSelf(), *c.levelChange != '\0');
    if (*c.levelChange) {
        EXPECT_EQ(d.txtLevelChange->text, c.levelChange);
    }
    // Several kinds won in one game still count as one win: the case All closes six kinds and
    // raises totalWin by 1.
    EXPECT_EQ(Profile().totalWin(), wins + (c.win > 0 ? 1 : 0));
    if (c.win > 0) {
        // The history holds at most ten entries. With 10 already there the size stays 10, which is
        // why the new entry is looked for at the back.
        ASSERT_EQ(Profile().coinHistory.size(), std::min<size_t>(ledger + 1, 10));
        const CoinHistory& entry = Profile().coinHistory.back();
        EXPECT_EQ(entry.action, Actions::GameWin);
        EXPECT_EQ(entry.coins, std::to_string(c.win));
        EXPECT_EQ(entry.type, "Credit");
    } else {
        // A game without a win adds no entry, so the last one is still the stake's.
        EXPECT_EQ(Profile().coinHistory.size(), ledger);
        EXPECT_EQ(Profile().coinHistory.back().action, Actions::Play);
    }
}

// The balances sit around the level borders: 12000 + 7000 = 19000 is still level 1, 12000 + 9000 =
// 21000 is level 2, and 12000 + 27000 = 39000 is level 3. The announced stake is 3000 times the
// level.
INSTANTIATE_TEST_SUITE_P(
    Wins, ResultsPaymentTest,
    ::testing::Values(WinCase{"Nothing", {}, 0, "NET -3000", ""},
                      WinCase{"TheStakeBack", {Targets::Pair, Targets::HighCard}, 3000, "NET 0", ""},
                      WinCase{
                          "PureSequenceToJustBelowLevelTwo", {Targets::PureSequence}, 7000, "NET +4000", ""},
                      WinCase{"TrailAndHighCard",
                              {Targets::TrailOrSet, Targets::HighCard},
                              9000,
                              "NET +6000",
                              "LEVEL UP! Level 02: the next game's stake is 6000"},
                      WinCase{"All", std::vector<Targets>(kAllTargets.begin(), kAllTargets.end()), 27000,
                              "NET +24000", "LEVEL UP! Level 03: the next game's stake is 9000"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stake that takes the balance below its level: the next game's smaller stake is announced too.
TEST_F(ResultsTest, ALevelLostToTheStakeIsAnnouncedWithTheNextStake) {
    // Set before the game starts, because the stake follows the balance: 20000 is level 2 and
    // costs 6000, which leaves 14000, level 1 again.
    Profile().coins(20000);
    GameScreen& s = StartGame();
    Advance(0.5);
    ASSERT_EQ(Profile().coins(), 14000);
    ResultDialog& d = ShowResults(s);
    EXPECT_EQ(d.txtNet->text, "NET -6000");
    ASSERT_TRUE(d.txtLevelChange->gameObject()->activeSelf());
    // A drop is worded without the "LEVEL UP!" that a rise begins with.
    EXPECT_EQ(d.txtLevelChange->text, "Level 01: the next game's stake is 3000");
}

TEST_F(ResultsTest, AWinThatWouldPassTheLargestBalanceStoresTheLargestBalance) {
    GameScreen& s = Playing();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // Set after the stake is taken, so the balance is at the limit when 8000 more arrives; a plain
    // int32_t addition would overflow here.
    Profile().coins(kMax);
    s.CompleteClaim(Targets::TrailOrSet, LocalId());
    const size_t commits = prefs->commits.size();
    ResultDialog& d = ShowResults(s);

    EXPECT_EQ(Profile().coins(), kMax);
    EXPECT_EQ(prefs->Committed().at("Coins"), engine::PrefStore::Value{kMax});
    EXPECT_EQ(d.txtTotalAmount->text, "TOTAL COINS 2147483647");
    // The history keeps the full prize even though the balance could not grow by it.
    EXPECT_EQ(Profile().coinHistory.back().coins, "8000");
    // The payout and its ledger entry are one commit; the won-games counter is its own.
    ASSERT_GT(prefs->commits.size(), commits);
    // The count taken before opening is also the index of the first commit made afterwards, and
    // the assertion above keeps that index in range.
    const auto& payout = prefs->commits[commits];
    EXPECT_TRUE(payout.count("Coins") && payout.count("coinhistory"));
}

// The first row is there at once and row n follows 0.1 × (n − 1) seconds after the opening.
TEST_F(ResultsTest, ListsEveryPlayerOneRowEveryTenthOfASecond) {
    GameScreen& s = Playing();
    ASSERT_EQ(s.gameUsers.size(), 5u);
    s.gameUsers[1]->claim(7);
    s.gameUsers[2]->claim(12);
    ResultDialog& d = ShowResults(s);
    engine::GameObject* rows = d.usersContent;
    const double start = engine.time;
    EXPECT_EQ(rows->childCount(), 1u);
    for (size_t shown = 2; shown <= 5; ++shown) {
        const double due = start + 0.1 * double(shown - 1);
        // Looks one millisecond before and one after each due time. For the third row that is
        // 0.199 s with two rows and 0.201 s with three. Advancing by what is left until the due
        // time keeps rounding errors from adding up.
        Advance(due - 0.001 - engine.time);
        EXPECT_EQ(rows->childCount(), shown - 1);
        Advance(0.002);
        EXPECT_EQ(rows->childCount(), shown);
    }
    Advance(1);
    EXPECT_EQ(rows->childCount(), 5u);
    const char* claims[] = {"CLAIM 00", "CLAIM 07", "CLAIM 12", "CLAIM 00", "CLAIM 00"};
    for (size_t i = 0; i < 5; ++i) {
        engine::GameObject* row = rows->GetChild(i);
        EXPECT_TRUE(row->activeSelf());
        EXPECT_EQ(TextAt(row, "PlayerName"), s.gameUsers[i]->playerName());
        EXPECT_EQ(TextAt(row, "Claims/Text"), claims[i]);
        auto* picture = row->Find("Background/ProfileImage")->GetComponent<engine::Image>();
        // The image is stored as text; subtracting '0' turns its first digit into the number
        // GetPlayerImage takes.
        EXPECT_EQ(picture->sprite, s.GetPlayerImage(s.gameUsers[i]->playerImage()[0] - '0'));
    }
}

// The dialog comes with the rows of a game against the bots; more players get rows made for the rest.
TEST_F(ResultsTest, MorePlayersThanTheDialogsRowsStillGetARowEach) {
    GameScreen& s = Playing();
    ASSERT_EQ(s.gameUsers.size(), 5u);
    // Repeats the pointers of seats 1 to 3, making 5 + 3 = 8 entries. Seat 2 is then listed at
    // indexes 2 and 6, so its claim shows in both rows.
    for (size_t i = 1; i <= 3; ++i) s.gameUsers.push_back(s.gameUsers[i]);
    s.gameUsers[2]->claim(3);
    ResultDialog& d = ShowResults(s);
    Advance(1);
    engine::GameObject* rows = d.usersContent;
    ASSERT_EQ(rows->childCount(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        engine::GameObject* row = rows->GetChild(i);
        EXPECT_TRUE(row->activeInHierarchy()) << i;
        EXPECT_EQ(TextAt(row, "PlayerName"), s.gameUsers[i]->playerName()) << i;
        EXPECT_EQ(TextAt(row, "Claims/Text"), s.gameUsers[i] == s.gameUsers[2] ? "CLAIM 03" : "CLAIM 00")
            << i;
    }
}

struct AchievementCase {
    const char* name;
    // fillAmount and status of achievement3, 4, 5 before and the fillAmounts after
    std::array<std::pair<float, bool>, 3> before;
    std::array<float, 3> after;
};

void PrintTo(const AchievementCase& c, std::ostream* os) {
    *os << c.name;
}

class ResultsAchievementTest : public ResultsTest, public ::testing::WithParamInterface<AchievementCase> {};

TEST_P(ResultsAchievementTest, EveryResultCountsUpToEachCap) {
    const AchievementCase& c = GetParam();
    const char* ids[] = {"achievement3", "achievement4", "achievement5"};
    for (size_t i = 0; i < 3; ++i) {
        Record(ids[i]).fillAmount = c.before[i].first;
        Record(ids[i]).status = c.before[i].second;
    }
    // The records were changed in memory only, so they are written out before the game and its
    // results run.
    Profile().SaveAchievements();
    ShowResults(Playing());

    auto stored = nlohmann::json::parse(prefs->GetString("achievements"));
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(Record(ids[i]).fillAmount, c.after[i]);
        // Reaching the cap does not touch status: a full record that was false stays false.
        EXPECT_EQ(Record(ids[i]).status, c.before[i].second);
        for (auto& a : stored)
            if (a["id"] == ids[i]) {
                EXPECT_EQ(a["fillAmount"].get<float>(), c.after[i]);
            }
    }
    EXPECT_EQ(Record("achievement1").fillAmount, 0);
    EXPECT_EQ(Record("achievement2").fillAmount, 0);
}

// The caps are 10, 20 and 30. Starting from 10 in each, the first stays at 10 while the others go
// on to 11; 29 still rises to 30.
INSTANTIATE_TEST_SUITE_P(
    Caps, ResultsAchievementTest,
    ::testing::Values(AchievementCase{"New", {{{0, false}, {0, false}, {0, false}}}, {1, 1, 1}},
                      AchievementCase{"FirstAtCap", {{{10, false}, {10, false}, {10, false}}}, {10, 11, 11}},
                      AchievementCase{"ClaimedStays", {{{10, true}, {20, true}, {29, false}}}, {10, 20, 30}},
                      AchievementCase{"AllFull", {{{10, false}, {20, false}, {30, false}}}, {10, 20, 30}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResultsTest, EndsWithVibrationSoundOneAndTheAdvertWhenThereIsOne) {
    GameScreen& s = Playing();
    // Drops what the game itself has recorded, since the checks below compare whole lists.
    vibrator->calls.clear();
    audio->played.clear();
    FakeAdverts adverts;
    adverts.Install(engine);
    CreateAdsManager(engine);
    runner.Frame(0);
    // The advert must have finished loading before the results open, as that is when it is shown.
    adverts.main->interstitial()->FinishLoading();
    ShowResults(s);

    EXPECT_EQ(vibrator->calls, std::vector<int>{75});
    EXPECT_EQ(Clips(), std::vector<std::string>{EffectClip(SoundEffect::ResultsOpen)});
    EXPECT_EQ(adverts.main->interstitial()->shows, 1);
}

TEST_F(ResultsTest, HomeClearsTheTableAndGoesHome) {
    GameScreen& s = Playing();
    ResultDialog& d = ShowResults(s);
    // Gives the room fields values that the click on Home visibly has to clear.
    Server().isAdmin = true;
    Server().roomCode = "abc123";

    Click(d.gameObject()->Find("Home"));
    EXPECT_TRUE(Server().joinedPlayer.empty());
    EXPECT_FALSE(Server().isAdmin);
    EXPECT_EQ(Server().roomCode, "");
    EXPECT_EQ(Server().bootAmount, 3000);
    // Read after leaving, so a second stake taken during the next five seconds would show as a
    // difference.
    const int32_t coins = Profile().coins();
    ASSERT_TRUE(ReachesHome());
    Advance(5);
    EXPECT_TRUE(Server().joinedPlayer.empty()) << "no next game starts by itself";
    EXPECT_EQ(Profile().coins(), coins);
}

TEST_F(ResultsTest, HomeGoesHomeEvenWhenTheBalanceCantCoverAnotherStake) {
    GameScreen& s = Playing();
    ResultDialog& d = ShowResults(s);
    // One coin short of the level 1 stake, and set after the payout so that nothing is added to
    // it.
    Profile().coins(2999);

    Click(d.gameObject()->Find("Home"));
    ASSERT_TRUE(ReachesHome());
    // The message box may not exist at all, which counts as not shown.
    EXPECT_FALSE(DoNotDestroy::Instance->messageBox &&
                 DoNotDestroy::Instance->messageBox->activeInHierarchy());
    EXPECT_EQ(Profile().coins(), 2999);
}

}  // namespace
}  // namespace Morvane::testing
