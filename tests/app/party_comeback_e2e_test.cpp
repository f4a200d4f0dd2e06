// A friend's window dies in the middle of a party game and the app is started again: within the room's
// grace period it goes straight back into the game, resumed exactly (every card, a fair draw check, the
// stake taken once); after the grace, the home screen says the game went on without them. Real
// programs: two `velmora --headless --script -` runs with their own data folders on the real room
// server (on a loopback port of this test); the guest's is killed with SIGKILL and started again on the
// same data folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/scripted_app.h"
#include "loopback_server.h"
#include "platform/core/bounded_file.h"

namespace Morvane::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kRoom = "Home/playerWaiting/Dialog/";

class PartyComebackTest : public ::testing::Test {
protected:
    std::unique_ptr<ScriptedApp> App(const std::string& name, int seed) {
        return std::make_unique<ScriptedApp>(
            std::vector<std::string>{
                "--data-dir", (server.dir / name).string(), "--seed", std::to_string(seed), "--server",
                server.Url(), "--set",
                // no internet, as on a LAN: the party game checks its room server instead
                "internetProbeUrl=http://127.0.0.1:9/"},
            (server.dir / (name + ".err")).string());
    }
    // A new player on the home screen, signed in, with the party panel open.
    std::unique_ptr<ScriptedApp> Player(const std::string& name, int seed) {
        auto app = App(name, seed);
        app->Ok("advance 1.1");
        app->Ok("press Login/LoginPanel/LoginAsGuest");
        app->Ok("advance 1.1");
        app->Ok("awaitlog 10 Signed in to the room server");
        app->Ok("await 10 !Advert");
        app->Ok("press Home/PlayArea/OpenCreateOrJoin");
        app->Ok("press Home/createOrJoin/Dialog/Choose/Play1");
        return app;
    }
    // A server drawing a card every `interval` with this grace; host and guest in one of its rooms, the
    // game started and on both screens.
    void StartParty(std::chrono::milliseconds interval, std::chrono::milliseconds grace) {
        server.config.room.drawInterval = interval;
        server.config.room.firstCardDelay = 1500ms;
        server.config.room.gracePeriod = grace;
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        host = Player("host", 1);
        guest = Player("guest", 2);
        host->Ok("press Home/createOrJoin/Dialog/Party/CreateParty");
        host->Ok(std::string("await 10 ") + kRoom + "Players/WaitingMsg");
        const std::string code = host->Text(std::string(kRoom) + "RoomCodeBox/RoomCode").substr(10);
        guest->Ok("type Home/createOrJoin/Dialog/Party/RoomCode " + code);
        guest->Ok("press Home/createOrJoin/Dialog/Party/JoinParty");
        guest->Ok(std::string("await 10 ") + kRoom + "RoomCodeBox/RoomCode Room code " + code);
        host->Ok(std::string("await 10 ") + kRoom + "StartParty");
        host->Ok(std::string("press ") + kRoom + "StartParty");
        for (ScriptedApp* app : {host.get(), guest.get()}) app->Ok("await 10 GameScreen");
    }
    // The guest's app started again on its data folder, through the splash to its sign-in.
    void RestartGuest() {
        guest = App("guest", 2);
        guest->Ok("advance 1.1");
        guest->Ok("awaitlog 10 Signed in to the room server");
    }
    // The guest's remembered party, once it holds `messages` kept messages (the guest runs meanwhile).
    json RememberedWith(size_t messages) {
        const std::string path = (server.dir / "guest" / "party.json").string();
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            guest->Ok("advance 0.05");
            if (auto text = engine::ReadRegularFile(path, 1 << 20)) {
                json doc = json::parse(*text, nullptr, false);
                if (doc.is_object() && doc["messages"].size() >= messages) return doc;
            }
        }
        ADD_FAILURE() << "no remembered party with " << messages << " messages in " << path;
        return {};
    }

    server::testing::LoopbackServer server{
        "party-comeback-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
    std::unique_ptr<ScriptedApp> host, guest;
};

TEST_F(PartyComebackTest, StartedAgainWithinTheGraceTheGuestIsBackInTheGameWithEveryCard) {
    StartParty(200ms, 30s);

    // The commitment, the start and three cards have come and are remembered; then the window dies.
    json remembered = RememberedWith(5);
    EXPECT_EQ(remembered.value("stakeTaken", false), true);
    EXPECT_EQ(remembered["players"].size(), 2u);
    guest->Kill();

    // Started again: the home screen, the sign-in, and straight back into the room's game.
    RestartGuest();
    guest->Ok("awaitlog 10 Back in the party game");
    guest->Ok("await 10 GameScreen");
    EXPECT_EQ(guest->Run("scene")["scene"], "Game");

    // Every card came, the remembered ones and the rest, in the order the room committed to.
    for (ScriptedApp* app : {host.get(), guest.get()}) {
        app->Ok("awaitlog 40 Draw check: fair (52 cards match the room's commitment)");
        app->Ok("await 20 GameScreen/WinGame");
        app->Ok("await 10 !Advert");
        app->Ok("press GameScreen/WinGame/ResultDialog/Home");
        app->Ok("advance 1.5");
        EXPECT_EQ(app->Run("scene")["scene"], "Home");
        // The stake was taken once, before the kill; nobody claimed.
        EXPECT_EQ(app->Text("Home/Header/Coins/playerCoins"), "12000");
        EXPECT_EQ(app->Run("prefs")["prefs"].value("totalplayed", 0), 1);
    }
    EXPECT_FALSE(fs::exists(server.dir / "guest" / "party.json")) << "a finished game is not remembered";
    for (ScriptedApp* app : {host.get(), guest.get()}) EXPECT_EQ(app->Finish(10), 0);
}

TEST_F(PartyComebackTest, StartedAgainAfterTheGraceTheGuestIsToldTheGameWentOnWithoutThem) {
    StartParty(100ms, 1s);
    RememberedWith(5);
    guest->Kill();

    // The room plays its game to the end without the guest (its grace ran out long before).
    host->Ok("awaitlog 40 Draw check: fair (52 cards match the room's commitment)");

    RestartGuest();
    guest->Ok("await 10 Home/MessageBox/Dialog/Message The party game went on without you");
    EXPECT_EQ(guest->Run("scene")["scene"], "Home");
    EXPECT_FALSE(fs::exists(server.dir / "guest" / "party.json")) << "forgotten once told";
    EXPECT_EQ(guest->Text("Home/Header/Coins/playerCoins"), "12000") << "the stake went with the game";
    for (ScriptedApp* app : {host.get(), guest.get()}) EXPECT_EQ(app->Finish(10), 0);
}

}  // namespace
}  // namespace Morvane::testing
