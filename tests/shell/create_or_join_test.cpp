/*
 * Plays the way from the home screen into a game or a room: buttons are pressed by scene path, and
 * the tests read back the texts, the panels shown, the profile and the server's fields. A test
 * usually launches Home with a chosen balance, because stake, refusals and offered ways follow
 * from it. Presses build on one another, so the view a button lives in must already be open, and a
 * message box is usually dismissed before going on. Delays and typed text need the runner to move
 * on before their result can be read.
 */
#include "shell/create_or_join.h"

#include <set>

#include "platform/ui/input_field.h"
#include "profile/fake_adverts.h"
#include "shell/coin_ways.h"
#include "shell/player_waiting.h"
#include "shell/shell_fixture.h"

namespace Morvane::testing {
namespace {

class LobbyTest : public ShellTest {
protected:
    HomeScreen& OpenLobby(int coins) {
        HomeScreen& home = LaunchHome(ReturningGuest(coins));
        Press("Home/PlayArea/OpenCreateOrJoin");
        return home;
    }
    static constexpr const char* kLobby = "Home/createOrJoin/Dialog/";
    std::string L(const std::string& rest) const { return kLobby + rest; }
};

TEST_F(LobbyTest, TheStakeFollowsTheLevelEachTimeThePanelIsShown) {
    // Levels go by whole 10000s of coins (the header shows 25000 as level 02), so 19999 is the
    // last balance of level 1, with a stake of 3000, and 25000 falls in level 2, with 6000.
    OpenLobby(19999);
    EXPECT_EQ(TextAt(L("Stake/bootValue")), "3000");
    EXPECT_EQ(Server().bootAmount, 3000);
    Press(L("CloseCreateOrJoin"));
    Profile().coins(25000);
    Press("Home/PlayArea/OpenCreateOrJoin");
    EXPECT_EQ(TextAt(L("Stake/bootValue")), "6000");
    EXPECT_EQ(Server().bootAmount, 6000);
}

TEST_F(LobbyTest, PlayAgainstTheBotsLoadsTheGameAfterASecondWithTheStake) {
    OpenLobby(25000);
    Press(L("Choose/Play0"));
    EXPECT_EQ(Profile().playType, PlayType::Play);
    EXPECT_EQ(Server().bootAmount, 6000);
    EXPECT_TRUE(HomeScreen::Instance->m_loadingPanel->activeSelf());
    runner.Advance(0.9);
    EXPECT_EQ(engine.sceneName(), "Home");
    ASSERT_TRUE(Reaches("Game", 0.5));
    // The stake leaves the balance in the game scene and not at the press, so the new scene gets a
    // moment to run: 25000 - 6000 = 19000.
    runner.Advance(0.1);
    EXPECT_EQ(Profile().coins(), 25000 - 6000) << "the game screen takes the stake";
}

TEST_F(LobbyTest, AShortBalanceIsRefusedForBotsAndIsNotOfferedARoomItCantPay) {
    OpenLobby(2500);
    Press(L("Choose/Play0"));
    EXPECT_EQ(Message(), "You dont have enough coins!");
    EXPECT_EQ(Profile().playType, PlayType::Play);
    Press("Home/MessageBox/Dialog/Ok");

    // The party's own 2000 passes, but every room asks the level's 3000: no room is offered.
    Press(L("Choose/Play1"));
    // The two refusals differ by the exclamation mark: the checks for bots and for the party's
    // 2000 have it, the check of the room stake does not. At 2500 the party check passes and the
    // stake check fails, hence the text without it.
    EXPECT_EQ(Message(), "You dont have enough coins");
    EXPECT_FALSE(HomeScreen::Instance->m_loadingPanel->activeSelf());
    EXPECT_TRUE(Shown(L("Choose")));
    EXPECT_FALSE(Shown(L("Party")));
    Press("Home/MessageBox/Dialog/Ok");

    // With the stake in hand the rooms open; a balance that drops below it is still told at the room.
    Profile().coins(3000);
    // A balance equal to the stake is enough.
    Press(L("Choose/Play1"));
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(Profile().playType, PlayType::Party);
    ASSERT_TRUE(Shown(L("Party/CreateParty")));
    Profile().coins(2999);
    Press(L("Party/CreateParty"));
    EXPECT_EQ(Message(), "You dont have enough coins");
    Press("Home/MessageBox/Dialog/Ok");
    // No code was typed, yet the answer is about coins: the balance is checked before the code.
    Press(L("Party/JoinParty"));
    EXPECT_EQ(Message(), "You dont have enough coins");
}

// What SHARE CODE copies, pasted whole into the field, leaves the code; a typed code loses only the
// blanks around it, its letter case kept.
TEST_F(LobbyTest, APastedInvitationLeavesItsCodeInTheField) {
    OpenLobby(15000);
    Press(L("Choose/Play1"));
    // The room code is set just long enough for the invitation to carry it, then cleared, so the
    // field's text can come from nothing but the paste.
    Server().roomCode = "Ab3xYz";
    const std::string invitation = At("Home/playerWaiting")->GetComponent<PlayerWaiting>()->ShareText();
    Server().roomCode.clear();
    // Makes sure the text is more than the bare six-character code, which would pass the check
    // below without anything being picked out.
    ASSERT_GT(invitation.size(), 16u);
    Press(L("Party/RoomCode"));
    engine.input.typedText = invitation;
    // Typed text reaches the focused field on the next frame, which is why the field is pressed
    // first; a frame of 0 seconds leaves the clock alone.
    runner.Frame(0);
    auto* field = At(L("Party/RoomCode"))->GetComponent<engine::InputField>();
    EXPECT_EQ(field->text, "Ab3xYz");

    struct Case {
        const char* typed;
        const char* code;
    };
    // Text without the marker is trimmed and taken whole. After "Party Code :" the code starts
    // with or without a blank and ends before the full stop, so the fourth case gives Q7wErt.
    for (const Case& c :
         {Case{"  AbC123 ", "AbC123"}, Case{"abc123", "abc123"},
          Case{"Start game and go to Party and enter Party Code : Q7wErt", "Q7wErt"},
          Case{"enter Party Code : Q7wErt.\nSee you!", "Q7wErt"}, Case{"Party Code :Q7wErt", "Q7wErt"}})
        EXPECT_EQ(CreateOrJoin::RoomCodeIn(c.typed), c.code) << c.typed;
}

// Out of coins, the message box lists the ways to coins: each open one a button to its panel, each
// locked one the time until it opens; under any other message the ways stay hidden.
TEST_F(LobbyTest, OutOfCoinsOffersTheWaysToCoinsOpenNow) {
    const std::string ways = "Home/MessageBox/Dialog/CoinWays/";
    FakeAdverts adverts;
    adverts.backup->ready.insert("rewardedVideo");
    adverts.Install(engine);
    OpenLobby(2500);
    Press(L("Choose/Play0"));
    ASSERT_EQ(Message(), "You dont have enough coins!");
    runner.Frame(0);
    ASSERT_TRUE(Shown(ways));
    for (const char* way : {"Video", "Bonus", "Wheel"}) {
        EXPECT_TRUE(Shown(ways + way + "/Open")) << way;
        EXPECT_FALSE(Shown(ways + way + "/Later")) << way;
    }
    // A press closes the box and the lobby, and opens the way's panel.
    Press(ways + "Bonus/Open");
    EXPECT_FALSE(Shown("Home/MessageBox"));
    EXPECT_FALSE(Shown("Home/createOrJoin"));
    EXPECT_TRUE(Shown("Home/dailyBonus"));
    Press("Home/dailyBonus/Dialog/CloseDailyBonus");

    // The bonus claimed ten hours ago and the wheel spun an hour ago (the clock reads 12:00): both later.
    // No video ready: it is named, with no time, since nobody can tell when the next comes.
    adverts.backup->ready.clear();
    prefs->SetString("DailyBonus", "1/15/2026 2:00:00 AM");
    prefs->SetString("LastTimeOfDB", "1/15/2026 2:00:00 AM");
    prefs->SetString("LastTurnTime", "1/15/2026 11:00:00 AM");
    // The same refusal now comes from the quick game's dialog: the ways go with the message and
    // not with the panel behind it.
    Press("Home/PlayArea/OpenPlayConfirmation");
    Press("Home/playConfirmation/Dialog/Play0");
    ASSERT_EQ(Message(), "You dont have enough coins!");
    runner.Frame(0);
    EXPECT_FALSE(Shown(ways + "Video/Open"));
    EXPECT_EQ(TextAt(ways + "Video/Later"), "No free video right now");
    EXPECT_FALSE(Shown(ways + "Bonus/Open"));
    // Both waits are 24 hours: ten gone since 2:00 leave 14 for the bonus, one gone since 11:00
    // leaves 23 for the wheel.
    EXPECT_EQ(TextAt(ways + "Bonus/Later"), "Bonus in 14 h 0 min");
    EXPECT_FALSE(Shown(ways + "Wheel/Open"));
    EXPECT_EQ(TextAt(ways + "Wheel/Later"), "Wheel in 23 h 0 min");
    // The network capped this device's videos and says when it fills again.
    Press("Home/MessageBox/Dialog/Ok");
    // 665 seconds are 11 minutes and 5 seconds; a begun minute counts whole, so 12 is shown.
    adverts.backup->untilFill["rewardedVideo"] = 11 * 60 + 5;
    Press("Home/playConfirmation/Dialog/Play0");
    runner.Frame(0);
    EXPECT_FALSE(Shown(ways + "Video/Open"));
    EXPECT_EQ(TextAt(ways + "Video/Later"), "Video in 12 min");
    Press("Home/MessageBox/Dialog/Ok");
    adverts.backup->ready.insert("rewardedVideo");
    Press("Home/playConfirmation/Dialog/Play0");
    runner.Frame(0);
    Press(ways + "Video/Open");
    EXPECT_TRUE(Shown("Home/WatchVideo"));
    EXPECT_FALSE(Shown("Home/playConfirmation"));
    Press("Home/WatchVideo/Dialog/No");

    // The five days done: the bonus is no way any more. Another message shows no ways.
    prefs->SetInt("FinishedDailyBonus", 1);
    Profile().coins(2500);
    Press("Home/PlayArea/OpenCreateOrJoin");
    Press(L("Choose/Play1"));
    ASSERT_EQ(Message(), "You dont have enough coins");
    runner.Frame(0);
    // Here the whole entry is gone, unlike a locked way, which keeps its Later text.
    EXPECT_FALSE(Shown(ways + "Bonus"));
    EXPECT_TRUE(Shown(ways + "Wheel"));
    Press("Home/MessageBox/Dialog/Ok");
    Profile().coins(15000);
    Press(L("Choose/Play1"));
    Press(L("Party/JoinParty"));
    ASSERT_EQ(Message(), "Please enter room code");
    runner.Frame(0);
    EXPECT_FALSE(Shown(ways));
}

TEST(CoinWaysTime, SaysHoursAndMinutesRoundedUp) {
    EXPECT_EQ(CoinWays::TimeLeft(1), "1 min");
    EXPECT_EQ(CoinWays::TimeLeft(60), "1 min");
    EXPECT_EQ(CoinWays::TimeLeft(61), "2 min");
    EXPECT_EQ(CoinWays::TimeLeft(3600), "1 h 0 min");
    // Rounding up comes before the split into hours: 86399 seconds become 1440 minutes, so 24 h 0
    // min and not 23 h 60 min.
    EXPECT_EQ(CoinWays::TimeLeft(23 * 3600 + 59 * 60 + 59), "24 h 0 min");
}

TEST_F(LobbyTest, APartyNeedsTwoThousandCoins) {
    OpenLobby(1999);
    Press(L("Choose/Play1"));
    EXPECT_EQ(Message(), "You dont have enough coins!");
    EXPECT_EQ(Profile().playType, PlayType::Play) << "a failed check changes nothing";
    EXPECT_TRUE(Shown(L("Choose/Play1")));
}

TEST_F(LobbyTest, RoomsCantBeReachedWithoutTheServerAndAnEmptyCodeIsAskedFor) {
    OpenLobby(15000);
    Press(L("Choose/Play1"));
    Press(L("Party/JoinParty"));
    EXPECT_EQ(Message(), "Please enter room code");
    EXPECT_FALSE(HomeScreen::Instance->m_loadingPanel->activeSelf());
    Press("Home/MessageBox/Dialog/Ok");

    Press(L("Party/CreateParty"));
    EXPECT_EQ(Message(), "Unable to connect with server, please try again");
    EXPECT_FALSE(HomeScreen::Instance->m_loadingPanel->activeSelf());
    Press("Home/MessageBox/Dialog/Ok");

    Press(L("Party/RoomCode"));
    engine.input.typedText = "  AbC123 ";
    runner.Frame(0);
    Press(L("Party/JoinParty"));
    EXPECT_EQ(Message(), "Unable to connect with server, please try again");
    EXPECT_EQ(engine.sceneName(), "Home") << "no pretend rooms";
}

TEST_F(LobbyTest, EveryShowingStartsOnTheFirstView) {
    OpenLobby(15000);
    Press(L("Choose/Play1"));
    ASSERT_TRUE(Shown(L("Party")));
    PressBack();
    Press("Home/PlayArea/OpenCreateOrJoin");
    EXPECT_TRUE(Shown(L("Choose")));
    EXPECT_FALSE(Shown(L("Party")));
}

TEST_F(LobbyTest, QuickGameConfirmsTheStakeAndPlays) {
    LaunchHome(ReturningGuest(15000));
    Press("Home/PlayArea/OpenPlayConfirmation");
    EXPECT_EQ(TextAt("Home/playConfirmation/Dialog/Stake/bootValue"), "3000");
    Press("Home/playConfirmation/Dialog/Play0");
    EXPECT_TRUE(Reaches("Game", 1.5));
}

TEST_F(LobbyTest, RoomCodesHaveSixCharactersOfTheAlphabet) {
    LaunchHome();
    GameManager& any = *HomeScreen::Instance;
    std::set<char> seen;
    // 2000 codes of 6 are 12000 draws, about 200 for each of the 58 characters if they are drawn
    // evenly, so one that never turns up points to the draw itself and not to chance.
    for (int i = 0; i < 2000; ++i) {
        std::string code = any.GenerateRoomId(6);
        ASSERT_EQ(code.size(), 6u);
        for (char c : code) {
            ASSERT_NE(any.characters.find(c), std::string::npos) << code;
            seen.insert(c);
        }
    }
    EXPECT_EQ(seen.size(), 58u) << "every character can appear";
    for (char never : {'0', 'l', 'I', 'O'}) EXPECT_FALSE(seen.count(never)) << never;
    EXPECT_EQ(any.GenerateRoomId(0), "");
    EXPECT_EQ(any.GenerateRoomId(-3), "");
}

}  // namespace
}  // namespace Morvane::testing
