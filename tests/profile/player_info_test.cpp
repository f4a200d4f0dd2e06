/*
 * Checks what the player's profile reads at launch, what it writes and when its writes are
 * committed. Launch starts a run from a set of stored values and Committed tells what the store
 * holds, so handing one run's committed values to the next Launch plays a restart of the app.
 * Profile() reaches the balance, the ledger and the achievements, while Screen() reaches the
 * stakes, prizes and levels that follow from that balance. Many tests compare the value in memory
 * with the committed one, and some also count the commits or look at the keys in them.
 */
#include "profile/player_info.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <ostream>
#include <set>

#include "profile/achievements.h"
#include "profile/profile_fixture.h"

namespace Morvane::testing {
namespace {

using engine::PrefStore;

// Adds nothing to the fixture but a suite name of its own; CoinMovementTest builds on it too.
class PlayerInfoTest : public ProfileTest {};

TEST_F(PlayerInfoTest, FirstRunStoresEveryDefault) {
    // Scripted before Launch, because the guest name is drawn while the profile is being created.
    engine::Random::Script({427});  // the guest number
    AppConfig settings;
    settings.defaultCoins = 12345;
    auto& app = Launch({}, settings);

    Stored expected{
        {"login", 0},
        {"userid", std::string(engine::FakeDevice::kDefaultIdentifier)},
        {"username", std::string("Guest_427")},
        {"Coins", 12345},
        {"userimage", std::string("0")},
        {"sound", 1},
        {"vibration", 1},
        {"totalplayed", 0},
        {"totalwin", 0},
        {"facebook", 0},
    };
    Stored committed = app.Committed();
    ASSERT_TRUE(committed.count("achievements"));
    std::string achievementsJson = std::get<std::string>(committed.at("achievements"));
    // The achievements are one long JSON text, so they are taken out and parsed below. What
    // remains is compared as a whole map, which makes an unexpected key fail as surely as a
    // lacking one.
    committed.erase("achievements");
    EXPECT_EQ(committed, expected) << "no \"coinhistory\" before the first entry";

    std::vector<Achievements> stored;
    ASSERT_TRUE(AchievementsFromJson(achievementsJson, stored));
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[0].id, "achievement1");
    EXPECT_EQ(stored[4].id, "achievement5");
    EXPECT_TRUE(app.Profile().coinHistory.empty());
    EXPECT_EQ(app.Profile().userName(), "Guest_427");
    EXPECT_EQ(app.Profile().coins(), 12345);
}

TEST_F(PlayerInfoTest, GuestNumbersStayWithinOneHundredToNineNineNine) {
    for (int seed = 0; seed < 200; ++seed) {
        // Seeded before each Launch, so every run draws its guest number from another seed and a
        // failure can be repeated.
        engine::Random::Seed(uint64_t(seed));
        auto& app = Launch();
        // Skips the six characters of "Guest_": "Guest_427" gives 427.
        int number = std::stoi(app.Profile().userName().substr(6));
        ASSERT_TRUE(number >= 100 && number <= 999) << app.Profile().userName();
    }
}

TEST_F(PlayerInfoTest, SecondRunReadsEverythingBackUnchanged) {
    auto& first = Launch();
    first.Profile().login(3);
    // The quotes in the name must come back unchanged from the store.
    first.Profile().userName("Mira \"the\" Great");
    first.Profile().coins(48250);
    first.Profile().userImage("https://graph.facebook.com/42/picture?type=large");
    first.Profile().sound(0);
    first.Profile().vibration(0);
    first.Profile().totalPlayed(17);
    first.Profile().totalWin(9);
    first.Profile().achievements[2].fillAmount = 9;
    first.Profile().SaveAchievements();
    // Writes a ledger entry without moving the balance: a debit of 3000 is recorded, yet 48250
    // coins are read back below.
    first.Profile().AddCoinHistory(Actions::Play, 3000, TransactionType::Debit);
    // This and the two lists after it are copies, so the comparisons below don't reach back into
    // the first run once the second is launched.
    Stored before = first.Committed();
    auto achievements = first.Profile().achievements;
    auto ledger = first.Profile().coinHistory;

    auto& second = Launch(before);
    EXPECT_EQ(second.Committed(), before);
    PlayerInfo& p = second.Profile();
    EXPECT_EQ(p.login(), 3);
    EXPECT_EQ(p.userID(), engine::FakeDevice::kDefaultIdentifier);
    EXPECT_EQ(p.userName(), "Mira \"the\" Great");
    EXPECT_EQ(p.coins(), 48250);
    EXPECT_EQ(p.userImage(), "https://graph.facebook.com/42/picture?type=large");
    EXPECT_EQ(p.sound(), 0);
    EXPECT_EQ(p.vibration(), 0);
    EXPECT_EQ(p.totalPlayed(), 17);
    EXPECT_EQ(p.totalWin(), 9);
    // Both lists are compared as JSON text, the form in which they are stored.
    EXPECT_EQ(AchievementsToJson(p.achievements), AchievementsToJson(achievements));
    EXPECT_EQ(CoinHistoryToJson(p.coinHistory), CoinHistoryToJson(ledger));
    EXPECT_EQ(p.playType, PlayType::Play) << "the play type is not stored";
}

TEST_F(PlayerInfoTest, EveryWriteIsCommittedBeforeItReturns) {
    auto& app = Launch();
    PlayerInfo& p = app.Profile();
    // One setter, the key it must write and the value expected there. The values differ from
    // first-run defaults such as sound 1 or totalplayed 0, so a write that never reached the store
    // can't pass.
    struct Case {
        const char* key;
        std::function<void()> write;
        PrefStore::Value value;
    };
    const Case cases[] = {
        {"login", [&] { p.login(2); }, 2},
        {"userid", [&] { p.userID("g-1234"); }, std::string("g-1234")},
        {"username", [&] { p.userName("Nora"); }, std::string("Nora")},
        {"Coins", [&] { p.coins(777); }, 777},
        {"userimage", [&] { p.userImage("7"); }, std::string("7")},
        {"sound", [&] { p.sound(0); }, 0},
        {"vibration", [&] { p.vibration(0); }, 0},
        {"totalplayed", [&] { p.totalPlayed(5); }, 5},
        {"totalwin", [&] { p.totalWin(4); }, 4},
    };
    for (const Case& c : cases) {
        c.write();
        // Looked up straight after the write, with no frame or explicit commit between, so a
        // setter that put its commit off would fail.
        ASSERT_TRUE(app.Committed().count(c.key)) << c.key;
        EXPECT_EQ(app.Committed().at(c.key), c.value) << c.key;
    }
}

TEST_F(PlayerInfoTest, InBatchesWritesWaitForCommitBatchWhichStoresTheFinalState) {
    auto& app = Launch();
    PlayerInfo& p = app.Profile();
    // Committed at once, as batches are still off; the balance of 20000 is therefore part of the
    // state saved in `before`.
    p.coins(20000);
    const auto before = app.Committed();
    const size_t commitsBefore = app.prefs->commits.size();

    p.CommitInBatches(true);
    p.MoveCoins(CoinAction::Minuse, 3000, Actions::Play);
    p.MoveCoins(CoinAction::Add, 4500, Actions::GameWin);
    p.totalPlayed(1);
    EXPECT_EQ(app.prefs->commits.size(), commitsBefore) << "nothing commits while in batches";
    EXPECT_EQ(app.Committed(), before);

    p.CommitBatch();
    ASSERT_EQ(app.prefs->commits.size(), commitsBefore + 1);
    // 20000 - 3000 + 4500 = 21500. The balance between the two movements is never stored, but the
    // ledger keeps an entry for each of them.
    EXPECT_EQ(app.Committed().at("Coins"), PrefStore::Value{21500});
    EXPECT_EQ(app.Committed().at("totalplayed"), PrefStore::Value{1});
    ASSERT_EQ(p.coinHistory.size(), 2u);
    EXPECT_EQ(std::get<std::string>(app.Committed().at("coinhistory")), CoinHistoryToJson(p.coinHistory));

    // Leaving the mode commits what waits, and every write commits as it returns again.
    p.MoveCoins(CoinAction::Minuse, 3000, Actions::Play);
    // Turning batches off is itself a commit: no CommitBatch is called, yet the entry and the
    // balance of 21500 - 3000 = 18500 are both stored.
    p.CommitInBatches(false);
    EXPECT_EQ(std::get<std::string>(app.Committed().at("coinhistory")), CoinHistoryToJson(p.coinHistory));
    EXPECT_EQ(app.Committed().at("Coins"), PrefStore::Value{18500});
    p.coins(777);
    EXPECT_EQ(app.Committed().at("Coins"), PrefStore::Value{777});
}

TEST_F(PlayerInfoTest, UpdateCoinsNeverGoesBelowZero) {
    auto& app = Launch();
    struct Case {
        int32_t balance;
        CoinAction action;
        int32_t amount;
        int32_t after;
    };
    // The balance stops at both ends of its range. 3000 - 5000 gives 0, not -2000, and 2147483000
    // + 1000 would be 353 past the largest int32_t, so it stays at 2147483647. The sum must not be
    // formed in 32 bits before it is checked.
    const Case cases[] = {
        {3000, CoinAction::Minuse, 5000, 0},   {5000, CoinAction::Minuse, 5000, 0},
        {5001, CoinAction::Minuse, 5000, 1},   {15000, CoinAction::Minuse, 3000, 12000},
        {15000, CoinAction::Add, 1000, 16000}, {2147483000, CoinAction::Add, 1000, 2147483647},
    };
    // One run serves all cases, since each sets its own balance before the movement.
    for (const Case& c : cases) {
        app.Profile().coins(c.balance);
        app.Profile().UpdateCoins(c.action, c.amount);
        EXPECT_EQ(app.Profile().coins(), c.after) << c.balance << " and " << c.amount;
        EXPECT_EQ(app.Committed().at("Coins"), PrefStore::Value{c.after});
    }
}

TEST_F(PlayerInfoTest, CreatingTheProfileIsOneCommitOnAFirstAndOnALaterRun) {
    auto& first = Launch();
    // The defaults go into the store together, so a first run can't leave a profile with some of
    // its keys and not others.
    ASSERT_EQ(first.prefs->commits.size(), 1u);
    EXPECT_TRUE(first.prefs->commits[0].count("Coins") && first.prefs->commits[0].count("achievements") &&
                first.prefs->commits[0].count("facebook"));
    Stored before = first.Committed();

    auto& second = Launch(before);
    // A later run also makes its one commit, though the stored values come out the same.
    EXPECT_EQ(second.prefs->commits.size(), 1u);
    EXPECT_EQ(second.Committed(), before);
}

// One coin movement: what it does to a balance, and the ledger entry it writes (none: empty action).
struct MovementCase {
    const char* name;
    int32_t balance;
    // Takes both objects, so that a case can go through the screen, as stakes and winnings do, or
    // straight to the profile.
    std::function<void(PlayerInfo&, GameManager&)> move;
    int32_t after;
    const char* ledgerCoins;  // null: no entry
    // Read only when ledgerCoins is set.
    const char* ledgerType;
};

// GoogleTest finds this by its name and argument type, and prints the case's name in messages
// instead of the raw bytes of the struct. It has to stay in the namespace of MovementCase to be
// found.
void PrintTo(const MovementCase& c, std::ostream* os) {
    *os << c.name;
}

class CoinMovementTest : public PlayerInfoTest, public ::testing::WithParamInterface<MovementCase> {};

TEST_P(CoinMovementTest, StoresBalanceAndLedgerEntryInOneCommit) {
    const MovementCase& c = GetParam();
    auto& app = Launch();
    app.Profile().coins(c.balance);
    GameManager& screen = Screen();
    // Counted after the starting balance is set, since that write makes a commit of its own.
    const size_t commitsBefore = app.prefs->commits.size();

    c.move(app.Profile(), screen);

    ASSERT_EQ(app.prefs->commits.size(), commitsBefore + 1) << "one movement, one commit";
    // The keys written by the last commit, which show whether the balance and its entry went in
    // together. Committed alone couldn't tell one commit from two.
    const std::set<std::string>& commit = app.prefs->commits.back();
    EXPECT_TRUE(commit.count("Coins"));
    EXPECT_EQ(app.Committed().at("Coins"), PrefStore::Value{c.after});
    EXPECT_EQ(app.Profile().coins(), c.after);
    if (c.ledgerCoins) {
        EXPECT_TRUE(commit.count("coinhistory")) << "the entry goes in with the balance";
        // Launch was given no stored ledger, so the movement's entry must be the only one.
        ASSERT_EQ(app.Profile().coinHistory.size(), 1u);
        EXPECT_EQ(app.Profile().coinHistory.back().coins, c.ledgerCoins);
        EXPECT_EQ(app.Profile().coinHistory.back().type, c.ledgerType);
        EXPECT_EQ(std::get<std::string>(app.Committed().at("coinhistory")),
                  CoinHistoryToJson(app.Profile().coinHistory));
    } else {
        // A movement without an entry must not write the ledger at all, not even unchanged.
        EXPECT_FALSE(commit.count("coinhistory"));
        EXPECT_TRUE(app.Profile().coinHistory.empty());
    }
}

constexpr int32_t kMaxCoins = std::numeric_limits<int32_t>::max();

// The ledger records the amount asked for even where the balance is cut short: 5000 added at 10
// below the largest balance moves it by 10 but is recorded as "5000", and 3000 taken from 2000
// leaves 0 and is recorded as "3000". A payout of 0 still commits the balance, with no entry. The
// function at the end makes the case's name part of the test's name, so each name must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Movements, CoinMovementTest,
    ::testing::Values(
        MovementCase{"Stake", 15000, [](PlayerInfo&, GameManager& s) { s.TakeStake(3000, PlayType::Play); },
                     12000, "3000", "Debit"},
        MovementCase{"PartyStake", 15000,
                     [](PlayerInfo&, GameManager& s) { s.TakeStake(6000, PlayType::Party); }, 9000, "6000",
                     "Debit"},
        MovementCase{"Winnings", 12000, [](PlayerInfo&, GameManager& s) { s.PayOut(9000); }, 21000, "9000",
                     "Credit"},
        MovementCase{"NoWinnings", 12000, [](PlayerInfo&, GameManager& s) { s.PayOut(0); }, 12000, nullptr,
                     nullptr},
        MovementCase{"WinningsPastTheLargestBalance", kMaxCoins,
                     [](PlayerInfo&, GameManager& s) { s.PayOut(9000); }, kMaxCoins, "9000", "Credit"},
        MovementCase{
            "CreditPastTheLargestBalance", kMaxCoins - 10,
            [](PlayerInfo& p, GameManager&) { p.MoveCoins(CoinAction::Add, 5000, Actions::DailyBonus); },
            kMaxCoins, "5000", "Credit"},
        MovementCase{
            "DebitPastZero", 2000,
            [](PlayerInfo& p, GameManager&) { p.MoveCoins(CoinAction::Minuse, 3000, Actions::Play); }, 0,
            "3000", "Debit"},
        MovementCase{"UnrecordedBonus", 500,
                     [](PlayerInfo& p, GameManager&) { p.UpdateCoins(CoinAction::Add, 1000); }, 1500, nullptr,
                     nullptr}),
    [](const ::testing::TestParamInfo<MovementCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerInfoTest, TheRulesOfAGameFollowTheLevel) {
    auto& app = Launch();
    struct Case {
        int32_t balance;
        int32_t stake;
        std::array<int32_t, 6> prizes;  // in kind order
    };
    // These balances are levels 1, 2 and 10. The stake is 3000 times the level, and each level
    // above the first adds 1000 to every prize: at level 10 the first prize is 8000 + 9 * 1000 =
    // 17000.
    const Case cases[] = {
        {15000, 3000, {8000, 7000, 5000, 4000, 2000, 1000}},
        {20000, 6000, {9000, 8000, 6000, 5000, 3000, 2000}},
        {100000, 30000, {17000, 16000, 14000, 13000, 11000, 10000}},
    };
    for (const Case& c : cases) {
        app.Profile().coins(c.balance);
        EXPECT_EQ(Screen().GameStake(), c.stake) << c.balance;
        // The kind's own value is the index into the prizes, so reordering the kinds means
        // reordering the table.
        for (Targets kind : kAllTargets)
            EXPECT_EQ(Screen().Prize(kind), c.prizes[size_t(kind)]) << c.balance << " " << TargetName(kind);
    }
}

TEST_F(PlayerInfoTest, LevelFollowsTheBalance) {
    auto& app = Launch();
    // The level is the number of whole ten thousands in the balance, but at least 1: 19999 and 0
    // both give 1, 29999 gives 2. The pairs on either side of 20000 and 30000 catch a level that
    // changes one coin too early or late.
    const std::pair<int32_t, int32_t> table[] = {{0, 1},     {19999, 1},   {20000, 2},    {29999, 2},
                                                 {30000, 3}, {100000, 10}, {1500000, 150}};
    for (auto [balance, level] : table) {
        app.Profile().coins(balance);
        EXPECT_EQ(Screen().GetLevel(), level) << balance;
    }
    // The number is padded to two digits, and a longer one is not cut.
    EXPECT_EQ(PlayerInfo::LevelLabel(1), "Level : 01");
    EXPECT_EQ(PlayerInfo::LevelLabel(12), "Level : 12");
    EXPECT_EQ(PlayerInfo::LevelLabel(150), "Level : 150");
}

TEST_F(PlayerInfoTest, BalanceChangesReachTheHomeScreenOnlyWhileItExists) {
    auto& app = Launch();
    std::vector<std::pair<std::string, std::string>> shown;
    // The hook belongs to the class, not to one profile, and this one refers to the local list
    // `shown`.
    PlayerInfo::homeScreenLabels = [&](const std::string& coins, const std::string& level) {
        shown.emplace_back(coins, level);
    };
    app.Profile().coins(25000);
    app.Profile().UpdateCoins(CoinAction::Minuse, 6000);
    // Stands for the home screen going away. It also has to happen before the test ends, or the
    // hook would go on referring to a list that no longer exists.
    PlayerInfo::homeScreenLabels = nullptr;
    app.Profile().coins(5);

    using Shown = std::vector<std::pair<std::string, std::string>>;
    // 25000 is level 2, and 25000 - 6000 = 19000 falls back to level 1. The balance of 5 is not
    // shown, but it is still stored.
    EXPECT_EQ(shown, (Shown{{"25000", "Level : 02"}, {"19000", "Level : 01"}}));
    EXPECT_EQ(app.Committed().at("Coins"), PrefStore::Value{5});
}

TEST_F(PlayerInfoTest, CheckBalanceCoversAStakeEqualToTheBalance) {
    auto& app = Launch();
    GameObject* loading = app.engine.Create("Loading");
    GameObject* box = app.engine.Create("MessageBox");
    // Hidden at first, so that finding it active later proves that the refused stake opened it.
    box->SetActive(false);
    auto* label = box->CreateChild("Message")->AddComponent<engine::Text>();
    Screen().InitializeMessageBox(loading, box, label);
    app.Profile().coins(3000);

    // The covered stake goes first, while the box is still hidden: 3000 of 3000 passes and leaves
    // it so, and 3001 is one coin too many.
    EXPECT_TRUE(Screen().CheckBalance(3000));
    EXPECT_FALSE(box->activeSelf());
    EXPECT_FALSE(Screen().CheckBalance(3001));
    EXPECT_TRUE(box->activeSelf());
    EXPECT_EQ(label->text, "You dont have enough coins!");
}

TEST_F(PlayerInfoTest, BotNamesAreTheFileSplitAtLineFeeds) {
    // The process id keeps test processes that run side by side from sharing one file.
    auto path =
        std::filesystem::temp_directory_path() / ("velmora_bots_" + std::to_string(::getpid()) + ".txt");
    // Binary mode keeps the line ends as written. The stream is a temporary, closed at the end of
    // this statement, so the file is complete before Launch reads it.
    std::ofstream(path, std::ios::binary) << "Ana\nBo\r\n\nCy";
    AppConfig settings;
    settings.botNameFile = path.string();
    auto& app = Launch({}, settings);
    // Gone before the names are checked, so they must have been read during Launch.
    std::filesystem::remove(path);

    ASSERT_TRUE(app.Profile().playerName.has_value());
    // Nothing is trimmed or dropped: the carriage return stays on "Bo", and the empty line becomes
    // an empty name.
    EXPECT_EQ(*app.Profile().playerName, (std::vector<std::string>{"Ana", "Bo\r", "", "Cy"}));
}

TEST_F(PlayerInfoTest, DamagedListsAreKeptAsideAndTheProfileStartsAfresh) {
    // Both texts break off in the middle of a record, so neither can be parsed.
    const std::string ledger = R"([{"date":"1/2/2026 3:04:05 PM","action":8,"coi)";
    const std::string records = "[{\"id\":\"achievement1\",";
    auto& app = Launch(
        {{"coinhistory", ledger}, {"achievements", records}, {"coinhistory.damaged", std::string("older")}});

    EXPECT_TRUE(app.Profile().coinHistory.empty());
    ASSERT_EQ(app.Profile().achievements.size(), 5u);
    EXPECT_EQ(app.Profile().achievements[0].fillAmount, 0.0f);
    // The newly damaged text replaces the "older" one already kept under this key.
    EXPECT_EQ(app.Committed().at("coinhistory.damaged"), PrefStore::Value{ledger});
    EXPECT_EQ(app.Committed().at("achievements.damaged"), PrefStore::Value{records});
    // The fresh achievements are committed during Launch, over the damaged text.
    EXPECT_EQ(app.Committed().at("achievements"),
              PrefStore::Value{AchievementsToJson(app.Profile().achievements)});
    EXPECT_TRUE(LogHas("\"coinhistory\" is damaged"));
    EXPECT_TRUE(LogHas("\"achievements\" is damaged"));

    // The next entry starts a fresh ledger over the damaged text.
    Screen().AddCoinHistory(Actions::DailyBonus, 500, TransactionType::Credit);
    EXPECT_EQ(app.Profile().coinHistory.size(), 1u);
}

TEST_F(PlayerInfoTest, AValueOfTheWrongKindIsKeptAsideLoggedAndReplacedByTheDefault) {
    struct Case {
        const char* key;
        PrefStore::Value stored;
        std::function<void(PlayerInfo&)> check;
    };
    // Text is stored where a number belongs, or a number where text does. Even "15000", which
    // could be read as a number, is not converted: the balance becomes the default.
    const Case cases[] = {
        {"Coins", std::string("15000"), [](PlayerInfo& p) { EXPECT_EQ(p.coins(), p.defaultCoins); }},
        {"totalplayed", std::string("many"), [](PlayerInfo& p) { EXPECT_EQ(p.totalPlayed(), 0); }},
        {"sound", std::string("on"), [](PlayerInfo& p) { EXPECT_EQ(p.sound(), 1); }},
        {"username", 42, [](PlayerInfo& p) { EXPECT_TRUE(p.userName().starts_with("Guest_")); }},
        {"userimage", 3, [](PlayerInfo& p) { EXPECT_EQ(p.userImage(), "0"); }},
        {"coinhistory", 7, [](PlayerInfo& p) { EXPECT_TRUE(p.coinHistory.empty()); }},
        {"achievements", 5, [](PlayerInfo& p) { EXPECT_EQ(p.achievements.size(), 5u); }},
    };
    for (const Case& c : cases) {
        // Adds the key to each failure in this round, including those raised inside the case's own
        // check.
        SCOPED_TRACE(c.key);
        // Without this, log lines from an earlier case would still be there to be matched.
        engine::Log::ClearCaptured();
        auto& app = Launch({{c.key, c.stored}});
        c.check(app.Profile());
        // The value is kept as it was, kind included: the number 42 stays a number, not the text
        // "42".
        EXPECT_EQ(app.Committed().at(std::string(c.key) + ".damaged"), c.stored);
        // Matches just the start of the message, which sets it apart from the "is damaged" one for
        // text that can't be parsed.
        EXPECT_TRUE(LogHas(std::string("\"") + c.key + "\" is a"));
    }
}

}  // namespace
}  // namespace Morvane::testing
