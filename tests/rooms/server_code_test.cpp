/*
 * Drives the app's table state with no server behind it. A test launches the app, points
 * waitingRoom or gameScreen at a recording double, and passes messages to handlemessage, which
 * queues them until DispatchMessages applies them to the player list and the screens. The doubles
 * are locals, so each pointer is set back to null before its double goes. StaticData::ballTime
 * outlives a test, so tests that change it put 6 back.
 */
#include "rooms/server_code.h"

#include "platform/core/log.h"
#include "profile/profile_fixture.h"
#include "rooms/first_scene.h"
#include "rooms/static_data.h"

namespace Morvane::testing {
namespace {

class ServerCodeTest : public ProfileTest {
protected:
    ServerCodeTest() { holderBuilder = BuildPersistentHolder; }
    ServerCode& Server() const { return *ServerCode::Instance; }
};

TEST_F(ServerCodeTest, TheTableStateStartsEmpty) {
    Launch();
    EXPECT_TRUE(Server().joinedPlayer.empty());
    EXPECT_FALSE(Server().isAdmin);
    EXPECT_TRUE(Server().roomCode.empty());
    EXPECT_EQ(Server().bootAmount, 0);
    EXPECT_EQ(Server().gameScreen, nullptr);
}

TEST_F(ServerCodeTest, TheServerAddressGameAndPasswordComeFromTheSettings) {
    AppConfig settings;
    settings.serverUrl = "http://10.1.2.3:9000";
    settings.gameId = "velmora-staging";
    settings.sharedPassword = "Other8ch";
    Launch({}, settings);
    EXPECT_EQ(Server().serverUrl, "http://10.1.2.3:9000");
    EXPECT_EQ(Server().GameID, "velmora-staging");
    EXPECT_EQ(Server().password, "Other8ch");
}

TEST_F(ServerCodeTest, AnyScreenLeavesTheTableThroughDisconnectPlayer) {
    Launch();
    // The table is filled by hand, since leaving has to clear these fields however they came to be
    // set.
    Server().joinedPlayer.push_back(std::make_unique<PlayerData>());
    Server().isAdmin = true;
    Server().roomCode = "Ab3xYz";
    Server().bootAmount = 6000;
    Screen().DisconnectPlayer();
    EXPECT_TRUE(Server().joinedPlayer.empty());
    EXPECT_FALSE(Server().isAdmin);
    EXPECT_EQ(Server().roomCode, "");
    EXPECT_EQ(Server().bootAmount, 6000) << "the stake stays until the lobby sets another";
}

TEST_F(ServerCodeTest, WithoutATableStateLeavingDoesNothing) {
    auto& app = Launch();
    app.engine.Destroy(ServerCode::Instance);
    // One frame of zero length lets the destroyed object go without moving the app's clock.
    app.runner.Frame(0);
    EXPECT_EQ(TableState::Current, nullptr);
    // There is nothing to compare afterwards: the test passes if the call returns with no table
    // state to act on.
    Screen().DisconnectPlayer();
}

}  // namespace
}  // namespace Morvane::testing

namespace Morvane::testing {
namespace {

// The waiting room as the dispatch sees it: how often it was redrawn, who was removed.
struct CountingWaitingRoom : WaitingRoom {
    int generated = 0;
    std::vector<std::string> removed;
    void GeneratePlayer() override { ++generated; }
    void RemovePlayer(const std::string& id) override { removed.push_back(id); }
    // Overridden only because the class could not be created otherwise; no test here looks at it.
    void CreatorChanged() override {}
};

// Writes one text per call into a single list, so a test can compare what was shown and in which
// order. RoomEnded is only counted and leaves no entry in seen.
struct RecordingGame : RoomGame {
    std::vector<std::string> seen;
    void GenerateCard(const std::string& card) override { seen.push_back("card " + card); }
    void CompleteClaim(Targets kind, const std::string& id) override {
        seen.push_back(std::string(TargetName(kind)) + " " + id);
    }
    void PlayerLeft(const std::string& id) override { seen.push_back("left " + id); }
    void ShowReconnecting(bool shown) override { seen.push_back(shown ? "reconnecting" : "reconnected"); }
    void ShowDrawCheck(const DrawCheck& check) override {
        // Every verdict other than Fair is written as unfair, Unchecked included.
        seen.push_back(check.verdict == DrawCheck::Verdict::Fair ? "fair" : "unfair");
    }
    void RoomEnded() override { ++ended; }
    int ended = 0;
};

class ServerCodeDispatchTest : public ServerCodeTest {
protected:
    // Queues all the messages first and dispatches once, as when several arrive between two
    // frames. The null first argument means that no connection is named as their source.
    void Deliver(std::vector<RoomMessage> messages) {
        for (auto& m : messages) Server().handlemessage(nullptr, m);
        Server().DispatchMessages();
    }
};

TEST_F(ServerCodeDispatchTest, JoinsAndLeavesKeepOneEntryPerPlayer) {
    Launch();
    CountingWaitingRoom room;
    Server().waitingRoom = &room;
    // The joins of p1 and p2 redraw the room once each, which makes 2. The leaves carry the id
    // behind the word Player, so Playerp1 removes p1, while p9 was not listed and removes nobody.
    Deliver({{"JoinPlayer", {"p1", "Ann", "3"}},
             {"JoinPlayer", {"p1", "Ann again", "4"}},
             {"JoinPlayer", {"p2", "Bo", "/pic.png"}},
             {"PlayerLeft", {"Playerp9"}},
             {"DisconectPlayer", {"Playerp1"}}});
    ASSERT_EQ(Server().joinedPlayer.size(), 1u);
    EXPECT_EQ(Server().joinedPlayer[0]->playerID, "p2");
    EXPECT_EQ(room.generated, 2) << "a repeated join does not redraw";
    EXPECT_EQ(room.removed, std::vector<std::string>{"p1"});
    EXPECT_TRUE(Server().msgList.empty());
    Server().waitingRoom = nullptr;
}

TEST_F(ServerCodeDispatchTest, AFloodOfJoinsListsNoMoreThanARoomHolds) {
    Launch();
    CountingWaitingRoom room;
    Server().waitingRoom = &room;
    // All 20000 joins wait in the queue before the one dispatch. The first 45 are listed and the
    // other 19955 are dropped, with a single log line for all of them, so a flood can't fill the
    // log either.
    for (int i = 0; i < 20000; ++i)
        Server().handlemessage(nullptr, {"JoinPlayer", {"p" + std::to_string(i), "Name", "3"}});
    Server().DispatchMessages();
    EXPECT_EQ(Server().joinedPlayer.size(), ServerCode::kMaxPlayers);
    EXPECT_EQ(room.generated, int(ServerCode::kMaxPlayers))
        << "the waiting room is redrawn per listed player";
    int logged = 0;
    for (const auto& line : engine::Log::Captured())
        if (line.find("JoinPlayer beyond the room's 45 players") != std::string::npos) ++logged;
    EXPECT_EQ(logged, 1);
    Server().waitingRoom = nullptr;
}

TEST_F(ServerCodeDispatchTest, ABadMessageIsDroppedAndTheQueueGoesOn) {
    Launch();
    RecordingGame game;
    Server().gameScreen = &game;
    // Only the last two messages reach the screen. Before them come a card without a name, a leave
    // shorter than its prefix, a type in the wrong case, a number in place of an id, an empty type
    // and two types that lead to no call. The ids after p2 in the last claim are not passed on.
    Deliver({{"Card", {}},
             {"PlayerLeft", {"Pla"}},
             {"card", {"H05"}},
             {"Pair", {int32_t{7}}},
             {"", {"x"}},
             {"Chat", {"a", "b", "c"}},
             {"Timer", {int32_t{3}}},
             {"Card", {"H05"}},
             {"Pair", {"p2", "H05", "S05", "D09"}}});
    EXPECT_EQ(game.seen,
              (std::vector<std::string>{"card H05", std::string(TargetName(Targets::Pair)) + " p2"}));
    EXPECT_TRUE(Server().msgList.empty());
    Server().gameScreen = nullptr;
}

TEST_F(ServerCodeDispatchTest, CardsAndClaimsWaitForTheGameScreenOnlyOnceTheGameStarted) {
    Launch();
    // Neither a game screen nor a start is there yet, so both messages are dropped at dispatch and
    // the screen set later gets nothing.
    Deliver({{"Card", {"Heart_5"}}, {"Pair", {"p2"}}});
    RecordingGame game;
    Server().gameScreen = &game;
    Server().DispatchMessages();
    EXPECT_TRUE(game.seen.empty()) << "no game had started: nothing to keep them for";
    Server().gameScreen = nullptr;

    // The game scene is loading: what comes meanwhile is kept, in order, and shown once.
    Deliver(
        {{"GameStart", {"p1", int32_t{4}}}, {"Card", {"Heart_5"}}, {"Card", {"Spade_9"}}, {"Pair", {"p2"}}});
    EXPECT_EQ(StaticData::ballTime, 4.0f);
    Server().gameScreen = &game;
    // The screen is there now, so the three kept messages are shown before Club_1. The leave of p2
    // adds no entry, because p2 never joined and is not in the list.
    Deliver({{"Card", {"Club_1"}}, {"DisconectPlayer", {"Playerp2"}}});
    // A second dispatch must add nothing, since kept messages are handed over once.
    Server().DispatchMessages();
    EXPECT_EQ(game.seen,
              (std::vector<std::string>{"card Heart_5", "card Spade_9", "Pair p2", "card Club_1"}));
    // The Heart_5 sent before the start is not in here: only the cards of the started game count.
    EXPECT_EQ(Server().cardsReceived(), (std::vector<std::string>{"Heart_5", "Spade_9", "Club_1"}));

    // A second start of the same room's game would deal a new one over it.
    Deliver({{"GameStart", {"p1", int32_t{9}}}});
    EXPECT_EQ(StaticData::ballTime, 4.0f);
    Server().gameScreen = nullptr;
    // The value is static and would carry over into the tests that run after this one.
    StaticData::ballTime = 6.0f;
}

TEST_F(ServerCodeDispatchTest, ALeaveDuringTheGameReachesItsRows) {
    Launch();
    RecordingGame game;
    Server().gameScreen = &game;
    // The first leave takes p2 off the list and tells the screen. The second finds no p2, so seen
    // has one entry.
    Deliver({{"JoinPlayer", {"p1", "Ann", "3"}},
             {"JoinPlayer", {"p2", "Bo", "4"}},
             {"PlayerLeft", {"Playerp2"}},
             {"PlayerLeft", {"Playerp2"}}});
    EXPECT_EQ(game.seen, std::vector<std::string>{"left p2"})
        << "a leave of a player no longer listed changes nothing";
    Server().gameScreen = nullptr;
}

TEST_F(ServerCodeDispatchTest, TheRevealIsCheckedAgainstTheCommitmentAndTheCardsReceived) {
    Launch();
    RecordingGame game;
    Server().gameScreen = &game;
    std::vector<std::string> order = Deck();
    std::string text;
    // Joins the cards with commas, with none before the first. The commitment is made over this
    // exact text, so another separator would give another commitment.
    for (const auto& card : order) text += (text.empty() ? "" : ",") + card;
    const std::string salt = "0123456789abcdef0123456789abcdef";
    // Two things must agree for a fair draw: the revealed text and salt with the commitment, and
    // the cards received with the start of the revealed order.
    Deliver({{"DeckCommit", {DeckCommitment(text, salt)}},
             {"GameStart", {"p1", int32_t{6}}},
             {"Card", {order[0]}},
             {"Card", {order[1]}},
             {"DeckReveal", {text, salt}}});
    EXPECT_EQ(Server().drawCheck.verdict, DrawCheck::Verdict::Fair);
    EXPECT_TRUE(LogHas("Draw check: fair"));

    // The next room sends its cards; a reveal that swaps the two already shown is caught.
    Server().LeaveTable();
    EXPECT_EQ(Server().drawCheck.verdict, DrawCheck::Verdict::Unchecked) << "left with the game";
    // After this swap order[1] is the card that was first before. The messages below therefore
    // send the cards in the committed order, and only the revealed text has the two exchanged.
    std::swap(order[0], order[1]);
    std::string forged;
    for (const auto& card : order) forged += (forged.empty() ? "" : ",") + card;
    Deliver({{"DeckCommit", {DeckCommitment(text, salt)}},
             {"GameStart", {"p1", int32_t{6}}},
             {"Card", {order[1]}},
             {"Card", {order[0]}},
             {"DeckReveal", {forged, salt}}});
    EXPECT_EQ(Server().drawCheck.verdict, DrawCheck::Verdict::Unfair);
    EXPECT_TRUE(LogHas("Draw check: unfair: "));
    EXPECT_EQ(game.seen.back(), "unfair");
    // The single fair entry comes from the first reveal, so the forged one was not shown as fair
    // at any point.
    EXPECT_EQ(std::count(game.seen.begin(), game.seen.end(), "fair"), 1);
    EXPECT_EQ(game.ended, 2) << "each reveal ends the room's round on the screen";
    Server().gameScreen = nullptr;
    StaticData::ballTime = 6.0f;
}

// With no connection the sends have nowhere to go. The test passes if they return and leave the
// app unconnected.
TEST_F(ServerCodeDispatchTest, SendsWithoutARoomConnectionAreDropped) {
    Launch();
    Server().SendJoinPlayer("p1", "Ann", "3");
    Server().SendDisconnect();
    Server().LeaveRoom();
    EXPECT_FALSE(Server().RoomConnected());
}

}  // namespace
}  // namespace Morvane::testing
