#pragma once
// A party game on the game fixture without a network: the room's messages are handed to ServerCode's
// receive handler as the backend client would, and what the app sends lands in a recording
// connection. Three members: the local player (Ana, first, who created the room), Ben and Cem (on a
// gallery picture of his own device).
#include <string>
#include <vector>

#include "game/game_fixture.h"
#include "game/game_user.h"
#include "game/target.h"
#include "rooms/backend_client.h"
#include "rooms/draw_check.h"

namespace Morvane::testing {

struct RecordingConnection : RoomConnection {
    std::vector<RoomMessage> sent;
    bool open = true;
    void Send(const RoomMessage& message) override { sent.push_back(message); }
    void OnMessage(MessageHandler) override {}
    bool Connected() const override { return open; }
    void Disconnect() override { open = false; }
};

class PartyFixture : public GameFixture {
protected:
    // The deck the room drew, salted and committed to.
    static constexpr const char* kSalt = "0123456789abcdef0123456789abcdef";
    // Cem chose a picture from his own gallery: a file on his device, not on this one.
    static constexpr const char* kCemsPicture = "/home/cem/Pictures/me.png";

    void SetUp() override {
        GameFixture::SetUp();
        connection = std::make_shared<RecordingConnection>();
        Server().roomConnection = connection;
        DrawInOrder(Deck());
    }

    // The order the room will draw in (and commit to at the start).
    void DrawInOrder(std::vector<std::string> cards) {
        order = std::move(cards);
        orderText.clear();
        for (const auto& card : order) orderText += (orderText.empty() ? "" : ",") + card;
    }

    void TearDown() override {
        Server().roomConnection.reset();
        GameFixture::TearDown();
    }

    // The waiting room as it leaves things: three members, the local hands dealt, then the room's
    // commitment and start; runs until the game screen is up with its three rows.
    GameScreen& StartPartyGame() {
        Profile().playType = PlayType::Party;
        Server().bootAmount = Profile().GetLevel() * 3000;
        Room({{"JoinPlayer", {LocalId(), "Ana", "2"}},
              {"JoinPlayer", {"ben", "Ben", "4"}},
              {"JoinPlayer", {"cem", "Cem", kCemsPicture}}});
        PlayerData& local = *Server().joinedPlayer.front();
        GameTargets::DealAll(local);
        local.Pair = {"Heart_5", "Spade_5", "Club_9"};
        local.Color = {"Heart_2", "Heart_7", "Heart_11"};
        Room({{"DeckCommit", {DeckCommitment(orderText, kSalt)}}, {"GameStart", {LocalId(), int32_t{4}}}});
        runner.AdvanceUntil([this] { return FindScreen() != nullptr; }, 3);
        screen = FindScreen();
        EXPECT_NE(screen, nullptr);
        if (screen) runner.AdvanceUntil([this] { return screen->gameUsers.size() == 3; }, 1);
        return *screen;
    }

    // Room messages as the backend client hands them over, and the fixed step that handles them.
    void Room(std::vector<RoomMessage> messages) {
        for (auto& m : messages) Server().handlemessage(nullptr, m);
        runner.Frame(0.02);
    }
    void Draw(const std::string& card) { Room({{"Card", {card}}}); }
    // A claim as the room relays it: the claimant and the hand it proved.
    void Relay(Targets kind, const std::string& playerId, const std::vector<std::string>& cards) {
        RoomMessage m{TargetName(kind), {playerId}};
        for (const auto& card : cards) m.args.emplace_back(card);
        Room({m});
    }
    // Marks the hand's drawn cards and presses the kind's panel.
    void MarkAndClaim(Targets kind) {
        for (const auto& card : screen->TargetOf(kind)->cards) Click(Cell(card));
        Click(Panel(kind));
    }

    GameUser* Row(const std::string& id) const { return screen->UserRow(id); }

    std::shared_ptr<RecordingConnection> connection;
    std::vector<std::string> order;
    std::string orderText;
};

}  // namespace Morvane::testing
