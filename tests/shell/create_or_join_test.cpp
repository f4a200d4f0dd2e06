/*
 * Plays through the home screen's create-or-join panel by pressing its buttons, then checks the
 * messages, the profile, the stake and the scene. Most tests start as a returning guest with a
 * chosen balance, since the coins decide both the stake and which choices are refused. The rest
 * covers the quick game's own dialog and the making of room codes.
 */
#include "shell/create_or_join.h"

#include <set>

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
    OpenLobby(19999);
    EXPECT_EQ(TextAt(L("Stake/bootValue")), "3000");
    EXPECT_EQ(Server().bootAmount, 3000);
    Press(L("CloseCreateOrJoin"));
    // The balance changes while the panel is closed, so the second showing proves that the stake
    // is worked out afresh: 19999 coins gave 3000, 25000 give 6000.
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
    // The scene change is delayed: still Home at 0.9 s, it must come within the next 0.5 s, so by
    // 1.4 s.
    runner.Advance(0.9);
    EXPECT_EQ(engine.sceneName(), "Home");
    ASSERT_TRUE(Reaches("Game", 0.5));
    // The stake is taken by the game scene and not by the button, so that scene needs a moment to
    // run before 19000 coins are left.
    runner.Advance(0.1);
    EXPECT_EQ(Profile().coins(), 25000 - 6000) << "the game screen takes the stake";
}

TEST_F(LobbyTest, AShortBalanceIsRefusedForBotsButMayChooseAPartyThenNotCreateOrJoin) {
    // 2500 lies between the two limits: enough for the 2000 that choosing a party asks for, but
    // short of the 3000 stake that the bot game and both party buttons ask for.
    OpenLobby(2500);
    Press(L("Choose/Play0"));
    EXPECT_EQ(Message(), "You dont have enough coins!");
    EXPECT_EQ(Profile().playType, PlayType::Play);
    Press("Home/MessageBox/Dialog/Ok");

    Press(L("Choose/Play1"));
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(Profile().playType, PlayType::Party);
    EXPECT_FALSE(HomeScreen::Instance->m_loadingPanel->activeSelf()) << "the room is chosen in the panel";
    ASSERT_TRUE(Shown(L("Party/CreateParty")));
    Press(L("Party/CreateParty"));
    // The party view's message has no exclamation mark, unlike the one from the choice view above.
    EXPECT_EQ(Message(), "You dont have enough coins");
    Press("Home/MessageBox/Dialog/Ok");
    Press(L("Party/JoinParty"));
    EXPECT_EQ(Message(), "You dont have enough coins");
}

TEST_F(LobbyTest, APartyNeedsTwoThousandCoins) {
    // One coin below the limit, so that an off-by-one in the comparison shows.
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
    // The empty code is noticed before the server is tried; otherwise the connection message would
    // appear here.
    EXPECT_EQ(Message(), "Please enter room code");
    EXPECT_FALSE(HomeScreen::Instance->m_loadingPanel->activeSelf());
    Press("Home/MessageBox/Dialog/Ok");

    Press(L("Party/CreateParty"));
    EXPECT_EQ(Message(), "Unable to connect with server, please try again");
    EXPECT_FALSE(HomeScreen::Instance->m_loadingPanel->activeSelf());
    Press("Home/MessageBox/Dialog/Ok");

    Press(L("Party/RoomCode"));
    engine.input.typedText = "  AbC123 ";
    // A frame of zero length hands the typed text to the field without moving the clock. With a
    // code entered, the press gets past the empty check and fails at the server instead.
    runner.Frame(0);
    Press(L("Party/JoinParty"));
    EXPECT_EQ(Message(), "Unable to connect with server, please try again");
    EXPECT_EQ(engine.sceneName(), "Home") << "no pretend rooms";
}

TEST_F(LobbyTest, EveryShowingStartsOnTheFirstView) {
    OpenLobby(15000);
    Press(L("Choose/Play1"));
    ASSERT_TRUE(Shown(L("Party")));
    // Leaves the panel while the party view is open, the state that must not survive to the next
    // showing.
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
    // 2000 codes make 12000 draws, about 207 for each of the 58 characters, so with even draws a
    // missing character is no matter of chance.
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
    // A length of zero or less gives an empty code rather than an error.
    EXPECT_EQ(any.GenerateRoomId(0), "");
    EXPECT_EQ(any.GenerateRoomId(-3), "");
}

}  // namespace
}  // namespace Morvane::testing
