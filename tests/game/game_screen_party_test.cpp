// The game screen's party paths, with the room's messages handed to ServerCode as the backend client
// would: hands from the waiting room's deal, cards from the room, claims sent with their hand and
// completed only on the room's echo, leaves on the rows, the draw check on the results.
#include "game/claim_winner.h"
#include "game/game_screen.h"
#include "game/game_user.h"
#include "game/party_fixture.h"
#include "game/result_dialog.h"
#include "game/target.h"
#include "rooms/static_data.h"
#include "table/protocol.h"
#include "table/round.h"

namespace Morvane::testing {
namespace {

using PartyGameScreenTest = PartyFixture;

TEST_F(PartyGameScreenTest, TheGameStartsFromTheRoomWithTheHandsOfTheLastDealAndTheRoomsInterval) {
    GameScreen& game = StartPartyGame();
    EXPECT_EQ(StaticData::ballTime, 4.0f);
    EXPECT_EQ(game.pair->cards, (std::vector<std::string>{"Heart_5", "Spade_5", "Club_9"}));
    ASSERT_EQ(game.gameUsers.size(), 3u);
    EXPECT_EQ(game.gameUsers[1]->playerName(), "Ben");
    EXPECT_EQ(game.finalCardList.size(), 52u) << "shuffled, though the room decides the order";

    // No timer draws: only the room's cards are shown, a repeated one listed once.
    Advance(20);
    EXPECT_TRUE(game.outedCards.empty());
    EXPECT_TRUE(game.waitingScreen->activeSelf());
    Draw("Club_9");
    Draw("Club_9");
    EXPECT_EQ(game.outedCards, std::vector<std::string>{"Club_9"});
    EXPECT_FALSE(game.waitingScreen->activeSelf());
}

TEST_F(PartyGameScreenTest, AMembersGalleryPictureShowsTheFirstAvatarOnItsRowAndNoFileIsOpened) {
    StartPartyGame();
    Advance(0.5);
    const auto& avatars = DoNotDestroy::Instance->playerImages;
    ASSERT_NE(avatars[0], nullptr);
    EXPECT_EQ(Row("cem")->PlayerImage->sprite, avatars[0]);
    EXPECT_EQ(Row("ben")->PlayerImage->sprite, avatars[4]);
    EXPECT_FALSE(LogHas(kCemsPicture)) << "no attempt to read Cem's file";
}

TEST_F(PartyGameScreenTest, AClaimGoesToTheRoomWithItsHandAndIsCompletedOnlyOnTheEcho) {
    GameScreen& game = StartPartyGame();
    for (const char* card : {"Heart_5", "Spade_5", "Club_9"}) Draw(card);
    MarkAndClaim(Targets::Pair);

    ASSERT_FALSE(connection->sent.empty());
    const RoomMessage& claim = connection->sent.back();
    EXPECT_EQ(claim.type, "Pair");
    EXPECT_EQ(claim.args,
              (std::vector<std::variant<std::string, int32_t>>{LocalId(), "Heart_5", "Spade_5", "Club_9"}));
    EXPECT_TRUE(game.pair->loader->activeSelf()) << "the loader while the claim travels";
    EXPECT_FALSE(game.isPair);
    EXPECT_EQ(game.claimCounter(), 6);

    Relay(Targets::Pair, LocalId(), {"Heart_5", "Spade_5", "Club_9"});
    EXPECT_TRUE(game.isPair);
    EXPECT_TRUE(game.pair->isClaimed);
    EXPECT_FALSE(game.pair->loader->activeSelf());
    EXPECT_EQ(Row(LocalId())->claim(), 1);
    EXPECT_EQ(game.claimCounter(), 5);

    // A second echo of the kind (the room relaying a later claim) counts nothing more.
    Relay(Targets::Pair, "ben", {"Diamond_5", "Club_5", "Club_9"});
    EXPECT_EQ(Row("ben")->claim(), 0);
    EXPECT_EQ(game.claimCounter(), 5);
    EXPECT_TRUE(game.pair->isClaimed);
}

TEST_F(PartyGameScreenTest, AnotherPlayersEchoClosesAPendingClaimHereAndALeaverKeepsItsRow) {
    GameScreen& game = StartPartyGame();
    for (const char* card : {"Heart_2", "Heart_7", "Heart_11"}) Draw(card);
    MarkAndClaim(Targets::Color);
    ASSERT_TRUE(game.color->loader->activeSelf());

    // Ben's claim reached the room first.
    Relay(Targets::Color, "ben", {"Club_2", "Club_6", "Club_11"});
    EXPECT_TRUE(game.isColor);
    EXPECT_FALSE(game.color->isClaimed) << "closed by Ben: nothing for this player";
    EXPECT_FALSE(game.color->loader->activeSelf());
    EXPECT_EQ(Row("ben")->claim(), 1);
    EXPECT_EQ(Row(LocalId())->claim(), 0);
    EXPECT_FALSE(game.claimWinner->Star->activeSelf());

    Room({{"DisconectPlayer", {"Playercem"}}, {"PlayerLeft", {"Playerben"}}});
    ASSERT_EQ(game.gameUsers.size(), 3u);
    EXPECT_TRUE(Row("cem")->gameObject()->Find("Left")->activeSelf());
    EXPECT_TRUE(Row("ben")->gameObject()->Find("Left")->activeSelf());
    EXPECT_EQ(Row("ben")->claim(), 1) << "the row keeps what it won";
    EXPECT_FALSE(Row(LocalId())->gameObject()->Find("Left")->activeSelf());
}

// The rows are made one a frame; a member whose row is made already leaves before the rest are. Each
// member still gets a row, in the room's order (walking a shrinking list by place would skip the
// member after the one who left).
TEST_F(PartyGameScreenTest, ALeaveWhileTheRowsAreMadeSkipsNoOtherMember) {
    Profile().playType = PlayType::Party;
    Server().bootAmount = Profile().GetLevel() * 3000;
    Room({{"JoinPlayer", {LocalId(), "Ana", "2"}},
          {"JoinPlayer", {"ben", "Ben", "4"}},
          {"JoinPlayer", {"cem", "Cem", "5"}},
          {"JoinPlayer", {"dan", "Dan", "6"}}});
    GameTargets::DealAll(*Server().joinedPlayer.front());
    Room({{"DeckCommit", {DeckCommitment(orderText, kSalt)}}, {"GameStart", {LocalId(), int32_t{4}}}});
    ASSERT_TRUE(
        runner.AdvanceUntil([this] { return (screen = FindScreen()) && screen->gameUsers.size() >= 2; }, 3));
    ASSERT_EQ(screen->gameUsers.size(), 2u) << "Ben's row is made, Cem's and Dan's are not yet";
    Server().handlemessage(nullptr, {"PlayerLeft", {"Playerben"}});
    ASSERT_TRUE(runner.AdvanceUntil([this] { return screen->gameUsers.size() >= 4; }, 1));
    runner.Frame(0.02);
    std::vector<std::string> ids;
    for (GameUser* row : screen->gameUsers) ids.push_back(row->playerId());
    EXPECT_EQ(ids, (std::vector<std::string>{LocalId(), "ben", "cem", "dan"}));
    EXPECT_TRUE(Row("ben")->gameObject()->Find("Left")->activeSelf());
    EXPECT_FALSE(Row("cem")->gameObject()->Find("Left")->activeSelf());
    EXPECT_FALSE(Row("dan")->gameObject()->Find("Left")->activeSelf());
    EXPECT_FALSE(screen->round().seat(1).present);
}

struct RevealCase {
    const char* name;
    bool forged;
    const char* line;
};
void PrintTo(const RevealCase& c, std::ostream* os) {
    *os << c.name;
}

class PartyResultsTest : public PartyFixture, public ::testing::WithParamInterface<RevealCase> {};

// The room reveals its deck after its last card; the results pay this player's own first claims
// only, and say whether the draw was fair.
TEST_P(PartyResultsTest, TheResultsPayOnlyOwnFirstClaimsAndTellWhetherTheDrawWasFair) {
    GameScreen& game = StartPartyGame();
    const int32_t before = Profile().coins();
    EXPECT_EQ(before, 15000 - 3000) << "the stake went at the start";
    for (size_t i = 0; i < order.size(); ++i) {
        Draw(order[i]);
        if (order[i] == "Heart_11") Relay(Targets::Color, "ben", {"Heart_2", "Heart_7", "Heart_11"});
        if (order[i] == "Club_9") {
            MarkAndClaim(Targets::Pair);
            Relay(Targets::Pair, LocalId(), {"Heart_5", "Spade_5", "Club_9"});
        }
    }
    std::string revealed = orderText;
    if (GetParam().forged) revealed.replace(0, 15, "Spade_2,Spade_1");  // not the deck it committed to
    Room({{"DeckReveal", {revealed, kSalt}}});
    ASSERT_TRUE(runner.AdvanceUntil([&] { return game.winGame->activeSelf(); }, 7));
    Advance(1);

    auto* dialog = game.winGame->GetComponentInChildren<ResultDialog>(true);
    ASSERT_TRUE(dialog && dialog->paid());
    EXPECT_EQ(Profile().coins(), before + game.pair->winAmount) << "Pair only: Ben closed Color";
    EXPECT_EQ(dialog->txtWinAmount->text, "WIN COINS " + std::to_string(game.pair->winAmount));
    EXPECT_TRUE(dialog->txtDrawCheck->gameObject()->activeSelf());
    EXPECT_EQ(dialog->txtDrawCheck->text, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Reveals, PartyResultsTest,
                         ::testing::Values(RevealCase{"honest", false,
                                                      "Fair draw: the room's deck matches what it promised"},
                                           RevealCase{"forged", true,
                                                      "Unfair draw: the room's deck does not match what it "
                                                      "promised"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A party on a LAN has no internet behind it: the game's connection check asks the room server it plays
// on, and never the public page.
struct ConnectionCase {
    const char* name;
    bool serverAnswers;
};

void PrintTo(const ConnectionCase& c, std::ostream* os) {
    *os << c.name;
}

class PartyConnectionTest : public PartyFixture, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(PartyConnectionTest, TheCheckAsksTheRoomServerAndWarnsOnlyWhenItIsOutOfReach) {
    config->internetProbeUrl = "http://probe.example/";
    Server().serverUrl = "http://192.168.1.20:41717";
    GameScreen& game = StartPartyGame();
    ASSERT_TRUE(web->Respond("http://192.168.1.20:41717/healthz",
                             GetParam().serverAnswers ? engine::WebResponse::Success("ok\n")
                                                      : engine::WebResponse::Failure("no route")));
    Advance(0.1);
    EXPECT_EQ(game.m_messageBox->activeSelf(), !GetParam().serverAnswers);
    if (!GetParam().serverAnswers) {
        EXPECT_EQ(game.m_message->text, "You lost internet connection!, please try again");
    }
    for (const std::string& url : web->RequestedUrls()) EXPECT_NE(url, "http://probe.example/");
}

INSTANTIATE_TEST_SUITE_P(Servers, PartyConnectionTest,
                         ::testing::Values(ConnectionCase{"ServerAnswers", true},
                                           ConnectionCase{"ServerOutOfReach", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// After the last card the room takes claims for the round's window and a trip more, then ends
// ("DeckReveal"). The results wait for that end, so a claim the room took late is shown and paid; a
// room that says nothing gets a grace and no more.
class PartyEndTest : public PartyFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(PartyEndTest, AfterTheLastCardTheResultsWaitForTheRoomsEnd) {
    const bool roomEnds = GetParam();
    GameScreen& game = StartPartyGame();
    for (const auto& card : order) Draw(card);
    const double window = Round::ClaimWindow(StaticData::ballTime);
    runner.Advance(window);
    EXPECT_FALSE(game.winGame->activeSelf()) << "the room may still take a claim";
    // Our claim made at the window's end, taken by the room in its last moment.
    MarkAndClaim(Targets::Pair);
    runner.Advance(kClaimTripSeconds - 0.1);
    Relay(Targets::Pair, LocalId(), {"Heart_5", "Spade_5", "Club_9"});
    if (roomEnds) {
        Room({{"DeckReveal", {orderText, kSalt}}});
        runner.Advance(0.1);
        EXPECT_TRUE(game.winGame->activeSelf()) << "shown at the room's end";
    } else {
        runner.Advance(kRoomEndGraceSeconds);
        EXPECT_FALSE(game.winGame->activeSelf());
        runner.Advance(0.2);
        EXPECT_TRUE(game.winGame->activeSelf()) << "a grace after the room's end should have come";
    }
    auto* dialog = game.winGame->GetComponentInChildren<ResultDialog>(true);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(game.pair->isClaimed);
    EXPECT_TRUE(dialog->paid());
}

INSTANTIATE_TEST_SUITE_P(Ends, PartyEndTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "TheRoomEnds" : "TheRoomSaysNothing"; });

}  // namespace
}  // namespace Morvane::testing
