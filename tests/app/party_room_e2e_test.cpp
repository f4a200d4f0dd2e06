// A party's room through the real program: three players, each a headless scripted run with its own
// data folder, meet on the real room server (on a loopback port of this test): signed in with
// registration, one creates a room, two join by its code (one typing it with spaces around it), the
// waiting rooms show each other's tiles and the creator's start from two members on, one leaves, the
// creator starts, and the one who left comes back too late. A server that is gone says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/scripted_app.h"
#include "loopback_server.h"

namespace Morvane::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kRoom = "Home/playerWaiting/Dialog/";
std::string R(const std::string& rest) {
    return kRoom + rest;
}

class PartyRoomTest : public ::testing::Test {
protected:
    PartyRoomTest() {
        // Cards every second: the game outlasts the test, so the late joiner finds it running.
        server.config.room.drawInterval = std::chrono::seconds(1);
        server.config.room.firstCardDelay = std::chrono::seconds(2);
    }

    // A new player's app on the server, on the home screen, signed in (registered on the way).
    std::unique_ptr<ScriptedApp> Player(const std::string& name, int seed) {
        auto app = std::make_unique<ScriptedApp>(
            std::vector<std::string>{
                "--data-dir", (server.dir / name).string(), "--seed", std::to_string(seed), "--server",
                server.Url(), "--set",
                // no internet, as on a LAN: the party game checks its room server instead
                "internetProbeUrl=http://127.0.0.1:9/"},
            (server.dir / (name + ".err")).string());
        app->Ok("advance 1.1");
        app->Ok("press Login/LoginPanel/LoginAsGuest");
        app->Ok("advance 1.1");
        EXPECT_EQ(app->Run("scene")["scene"], "Home") << name;
        app->Ok("awaitlog 10 Signed in to the room server");
        return app;
    }
    static void OpenParty(ScriptedApp& app) {
        app.Ok("press Home/PlayArea/OpenCreateOrJoin");
        app.Ok("press Home/createOrJoin/Dialog/Choose/Play1");
    }
    static std::string DeviceId(ScriptedApp& app) { return app.Run("prefs")["prefs"].value("userid", ""); }
    static std::string Name(ScriptedApp& app) { return app.Text("Home/Header/playerName"); }
    // The names on the waiting room's tiles, in order.
    static std::vector<std::string> Tiles(ScriptedApp& app) {
        std::vector<std::string> names;
        for (const json& o : app.Run("dump " + R("Players/Content")).value("objects", json::array()))
            if (o.value("path", "").ends_with("/NamePanel/PlayerName")) names.push_back(o.value("text", ""));
        return names;
    }
    static bool Shown(ScriptedApp& app, const std::string& path) {
        json answer = app.Run("dump " + path);
        return answer.contains("objects") && !answer["objects"].empty() &&
               answer["objects"][0].value("active", false);
    }

    server::testing::LoopbackServer server{
        "party-room-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
};

TEST_F(PartyRoomTest, ThreePlayersMeetOneLeavesTheCreatorStartsAndTheLateOneIsRefused) {
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    auto host = Player("host", 1);
    auto ann = Player("ann", 2);
    auto bo = Player("bo", 3);
    // A new device is unknown to the server: it registers, silently.
    for (ScriptedApp* app : {host.get(), ann.get(), bo.get()}) {
        json log = app->Run("log");
        EXPECT_NE(log.dump().find("ERROR_Authentication : UnknownUser"), std::string::npos) << log.dump();
        EXPECT_FALSE(Shown(*app, "Home/MessageBox"));
    }

    // The creator alone: the code, the stake, the notice, no start.
    OpenParty(*host);
    host->Ok("press Home/createOrJoin/Dialog/Party/CreateParty");
    host->Ok("await 10 " + R("Players/WaitingMsg"));
    const std::string codeText = host->Text(R("RoomCodeBox/RoomCode"));
    ASSERT_EQ(codeText.rfind("Room code ", 0), 0u) << codeText;
    const std::string code = codeText.substr(10);
    EXPECT_EQ(code.size(), 6u);
    EXPECT_EQ(host->Text(R("Stake/bootAmount")), "3000");
    EXPECT_FALSE(Shown(*host, R("StartParty")));
    EXPECT_TRUE(Tiles(*host).empty());

    // Ann types the code with blanks around it; both see the other, the creator gets the start.
    OpenParty(*ann);
    ann->Ok("type Home/createOrJoin/Dialog/Party/RoomCode \"  " + code + " \"");
    ann->Ok("press Home/createOrJoin/Dialog/Party/JoinParty");
    ann->Ok("await 10 " + R("RoomCodeBox/RoomCode") + " Room code " + code);
    ann->Ok("await 10 " + R("Players/Content/" + DeviceId(*host)));
    EXPECT_EQ(Tiles(*ann), std::vector<std::string>{Name(*host)});
    EXPECT_FALSE(Shown(*ann, R("Players/WaitingMsg")));
    EXPECT_FALSE(Shown(*ann, R("StartParty"))) << "only the creator starts";
    host->Ok("await 10 " + R("StartParty"));
    EXPECT_EQ(Tiles(*host), std::vector<std::string>{Name(*ann)});
    EXPECT_FALSE(Shown(*host, R("Players/WaitingMsg")));

    // Bo joins: everyone has a tile for each of the others, in the order they came.
    OpenParty(*bo);
    bo->Ok("type Home/createOrJoin/Dialog/Party/RoomCode " + code);
    bo->Ok("press Home/createOrJoin/Dialog/Party/JoinParty");
    bo->Ok("await 10 " + R("Players/Content/" + DeviceId(*ann)));
    host->Ok("await 10 " + R("Players/Content/" + DeviceId(*bo)));
    ann->Ok("await 10 " + R("Players/Content/" + DeviceId(*bo)));
    EXPECT_EQ(Tiles(*bo), (std::vector<std::string>{Name(*host), Name(*ann)}));
    EXPECT_EQ(Tiles(*host), (std::vector<std::string>{Name(*ann), Name(*bo)}));
    EXPECT_EQ(Tiles(*ann), (std::vector<std::string>{Name(*host), Name(*bo)}));

    // Bo leaves: the others lose the tile, the start stays with two members.
    bo->Ok("press " + R("ClosePlayerWaiting"));
    EXPECT_FALSE(Shown(*bo, "Home/playerWaiting"));
    host->Ok("await 10 !" + R("Players/Content/" + DeviceId(*bo)));
    ann->Ok("await 10 !" + R("Players/Content/" + DeviceId(*bo)));
    EXPECT_EQ(Tiles(*host), std::vector<std::string>{Name(*ann)});
    EXPECT_TRUE(Shown(*host, R("StartParty")));

    // The creator starts: both load the game.
    host->Ok("press " + R("StartParty"));
    host->Ok("await 10 GameScreen");
    ann->Ok("await 10 GameScreen");
    EXPECT_EQ(host->Run("scene")["scene"], "Game");
    EXPECT_EQ(ann->Run("scene")["scene"], "Game");

    // Bo comes back to the running game (the code still in the field) and is turned away.
    OpenParty(*bo);
    EXPECT_EQ(bo->Text("Home/createOrJoin/Dialog/Party/RoomCode"), code);
    bo->Ok("press Home/createOrJoin/Dialog/Party/JoinParty");
    bo->Ok(
        "await 10 Home/MessageBox/Dialog/Message Room already started, please create OR join another room");
    EXPECT_FALSE(Shown(*bo, "Home/playerWaiting"));

    for (ScriptedApp* app : {host.get(), ann.get(), bo.get()}) EXPECT_EQ(app->Finish(10), 0);
}

TEST_F(PartyRoomTest, AServerGoneBeforeTheSignInSaysSoWhenARoomIsAskedFor) {
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    server.Stop();
    ScriptedApp app({"--data-dir", (server.dir / "alone").string(), "--server", server.Url()},
                    (server.dir / "alone.err").string());
    app.Ok("advance 1.1");
    app.Ok("press Login/LoginPanel/LoginAsGuest");
    app.Ok("advance 1.1");
    app.Ok("awaitlog 10 ERROR_Authentication : Cannot reach the server");
    OpenParty(app);
    app.Ok("press Home/createOrJoin/Dialog/Party/CreateParty");
    EXPECT_EQ(app.Text("Home/MessageBox/Dialog/Message"), "Unable to connect with server, please try again");
    EXPECT_TRUE(Shown(app, "Home/MessageBox"));
    EXPECT_EQ(app.Finish(10), 0);
}

}  // namespace
}  // namespace Morvane::testing
