// A party's room through the real program: three players, each a headless scripted run with its own
// data folder, meet on the real room server (on a loopback port of this test): signed in with
// registration, one creates a room, two join by its code (one typing it with spaces around it), the
// waiting rooms show each other's tiles and the creator's start from two members on, one leaves, the
// creator starts, and the one who left comes back too late. A server that is gone says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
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

    // Creates a room and waits in it; the room's code.
    static std::string CreateRoom(ScriptedApp& app) {
        OpenParty(app);
        app.Ok("press Home/createOrJoin/Dialog/Party/CreateParty");
        app.Ok("await 10 " + R("Players/WaitingMsg"));
        return app.Text(R("RoomCodeBox/RoomCode")).substr(10);
    }
    // Joins the room by its code and waits until the waiting room shows it.
    static void JoinRoom(ScriptedApp& app, const std::string& code) {
        PressJoin(app, code);
        app.Ok("await 10 " + R("RoomCodeBox/RoomCode") + " Room code " + code);
    }
    // Only the press: the answer is handled when the app next runs.
    static void PressJoin(ScriptedApp& app, const std::string& code) {
        OpenParty(app);
        app.Ok("type Home/createOrJoin/Dialog/Party/RoomCode " + code);
        app.Ok("press Home/createOrJoin/Dialog/Party/JoinParty");
    }
    // The server started, the host's room with Ann in it, the host's start shown.
    struct TwoInARoom {
        std::unique_ptr<ScriptedApp> host, ann;
        std::string code;
    };
    TwoInARoom HostAndAnnInARoom() {
        std::string error;
        EXPECT_TRUE(server.Start(error)) << error;
        TwoInARoom room{Player("host", 1), Player("ann", 2), ""};
        room.code = CreateRoom(*room.host);
        JoinRoom(*room.ann, room.code);
        room.host->Ok("await 10 " + R("StartParty"));
        return room;
    }
    // The player rows of the game screen, by player id, in order.
    static std::vector<std::string> Rows(ScriptedApp& app) {
        const std::string users = "GameScreen/Table/Players/Users/";
        std::vector<std::string> ids;
        for (const json& o : app.Run("dump " + users).value("objects", json::array())) {
            const std::string path = o.value("path", "");
            if (path.starts_with(users) && path.find('/', users.size()) == std::string::npos)
                ids.push_back(path.substr(users.size()));
        }
        return ids;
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

TEST_F(PartyRoomTest, TheCreatorWhoLeavesBeforeTheStartHandsTheStartToTheLongestPresentMember) {
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    auto host = Player("host", 1);
    auto ann = Player("ann", 2);
    auto bo = Player("bo", 3);
    const std::string code = CreateRoom(*host);
    JoinRoom(*ann, code);
    ann->Ok("await 10 " + R("Players/Content/" + DeviceId(*host)));
    JoinRoom(*bo, code);
    bo->Ok("await 10 " + R("Players/Content/" + DeviceId(*ann)));
    EXPECT_FALSE(Shown(*ann, R("StartParty")));

    // The creator closes its waiting room: Ann, there longest, gets the start; Bo doesn't.
    host->Ok("press " + R("ClosePlayerWaiting"));
    ann->Ok("await 10 !" + R("Players/Content/" + DeviceId(*host)));
    ann->Ok("await 10 " + R("StartParty"));
    bo->Ok("await 10 !" + R("Players/Content/" + DeviceId(*host)));
    bo->Ok("advance 0.2");
    EXPECT_FALSE(Shown(*bo, R("StartParty")));
    ann->Ok("press " + R("StartParty"));
    ann->Ok("await 10 GameScreen");
    bo->Ok("await 10 GameScreen/Table/Players/Users/" + DeviceId(*bo));
    EXPECT_EQ(Rows(*bo), (std::vector<std::string>{DeviceId(*ann), DeviceId(*bo)}));
    for (ScriptedApp* app : {host.get(), ann.get(), bo.get()}) EXPECT_EQ(app->Finish(10), 0);
}

TEST_F(PartyRoomTest, APictureOnALongGalleryPathTravelsAsAnAvatarAndTheMemberJoins) {
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // A 1x1 picture on a gallery path of 295 bytes, as deep folders on a phone make.
    fs::path picture = server.dir;
    while (picture.string().size() + 41 <= 240) picture /= std::string(40, 'p');
    fs::create_directories(picture);
    picture /= std::string(295 - picture.string().size() - 5, 'n') + ".bmp";
    {
        const unsigned char bmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40, 0, 0,   0, 1, 0,
                                     0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,  0, 0,   0, 0, 0,
                                     0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 0,  0, 255, 0};
        std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
    }
    ASSERT_EQ(picture.string().size(), 295u);
    auto host = Player("host", 1);
    auto ann = Player("ann", 2);
    ann->Ok("press Home/Header/OpenPlayerProfile");
    ann->Ok("press Home/playerProfile/Dialog/PickImage");
    ann->Ok("type GalleryPicker/Dialog/Path " + picture.string());
    ann->Ok("press GalleryPicker/Dialog/Choose");
    ASSERT_EQ(ann->Run("prefs")["prefs"].value("userimage", ""), picture.string());
    ann->Ok("press Home/playerProfile/Dialog/ClosePlayerProfile");

    const std::string code = CreateRoom(*host);
    JoinRoom(*ann, code);
    ann->Ok("await 10 " + R("Players/Content/" + DeviceId(*host)));
    host->Ok("await 10 " + R("Players/Content/" + DeviceId(*ann)));
    EXPECT_EQ(Tiles(*host), std::vector<std::string>{Name(*ann)});
    host->Ok("await 10 " + R("StartParty"));
    ann->Ok("awaitlog 1 sent as avatar 0");
    for (ScriptedApp* app : {host.get(), ann.get()}) EXPECT_EQ(app->Finish(10), 0);
}

TEST_F(PartyRoomTest, ANameOverTheRoomsTextLimitIsRefusedInWordsAndTheRoomLivesOn) {
    // An operator's tighter limit than the app's: the app's name still fits its own.
    server.config.frame.maxTextBytes = 32;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    auto host = Player("host", 1);
    auto ann = Player("ann", 2);
    auto bo = Player("bo", 3);
    // Typed after the guest name the field shows: 40 bytes or more in all.
    ann->Ok("press Home/Header/OpenPlayerProfile");
    ann->Ok("advance 0.5");
    ann->Ok("type Home/playerProfile/Dialog/EditName Alexandra Konstantinopoulou");
    ann->Ok("press Home/playerProfile/Dialog/Done");
    ann->Ok("await 10 !Advert");
    ASSERT_GT(Name(*ann).size(), 32u);
    ann->Ok("press Home/playerProfile/Dialog/ClosePlayerProfile");

    const std::string code = CreateRoom(*host);
    PressJoin(*ann, code);
    ann->Ok(
        "await 10 Home/MessageBox/Dialog/Message Your name or picture is too long for this room (at most 32 "
        "bytes)");
    EXPECT_FALSE(Shown(*ann, "Home/playerWaiting"));
    // The room is still there: Bo joins it and both see each other.
    JoinRoom(*bo, code);
    bo->Ok("await 10 " + R("Players/Content/" + DeviceId(*host)));
    host->Ok("await 10 " + R("Players/Content/" + DeviceId(*bo)));
    EXPECT_EQ(Tiles(*host), std::vector<std::string>{Name(*bo)});
    for (ScriptedApp* app : {host.get(), ann.get(), bo.get()}) EXPECT_EQ(app->Finish(10), 0);
}

TEST_F(PartyRoomTest, ALeaveWhileTheRowsAreBuiltTakesNoOtherMembersRow) {
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    auto host = Player("host", 1);
    std::vector<std::unique_ptr<ScriptedApp>> others;
    const std::string code = CreateRoom(*host);
    for (int i = 0; i < 4; ++i) {
        others.push_back(Player("member" + std::to_string(i), 2 + i));
        JoinRoom(*others.back(), code);
        host->Ok("await 10 " + R("Players/Content/" + DeviceId(*others.back())));
    }
    ScriptedApp& watcher = *others.back();
    host->Ok("press " + R("StartParty"));
    host->Ok("await 10 GameScreen");
    const std::string hostId = DeviceId(*host);
    others[0]->Ok("await 10 GameScreen/Table/Players/Users/" + hostId);
    watcher.Ok("await 10 GameScreen");
    // One row a frame: the first is made, and at least two are still to come.
    for (int frame = 0; frame < 20 && Rows(watcher).empty(); ++frame) watcher.Ok("advance 0.001");
    const size_t made = Rows(watcher).size();
    ASSERT_GE(made, 1u);
    ASSERT_LE(made, 3u);

    // The creator, whose row came first, drops out for good while the watcher sits between frames.
    EXPECT_EQ(host->Finish(10), 0);
    others[0]->Ok("await 10 GameScreen/Table/Players/Users/" + hostId + "/Left");
    // The leave is on its way to the watcher, whose frames go on building rows until it is handled.
    watcher.Ok("await 10 GameScreen/Table/Players/Users/" + hostId + "/Left");
    std::vector<std::string> expected = {hostId};
    for (auto& app : others) expected.push_back(DeviceId(*app));
    EXPECT_EQ(Rows(watcher), expected);
    EXPECT_TRUE(Shown(watcher, "GameScreen/Table/Players/Users/" + hostId + "/Left"));
    for (auto& app : others) EXPECT_EQ(app->Finish(10), 0);
}

TEST_F(PartyRoomTest, AFractionalDrawIntervalReachesTheAppExactly) {
    server.config.room.drawInterval = std::chrono::milliseconds(2500);
    auto [host, ann, code] = HostAndAnnInARoom();
    host->Ok("press " + R("StartParty"));
    host->Ok("await 10 GameScreen");
    host->Ok("await 10 !GameScreen/WaitingScreen");
    host->Ok("press GameScreen/Table/Header/Quit");
    host->Ok("press GameScreen/QuitGame/Dialog/Yes");
    host->Ok("await 10 !Advert");
    host->Ok("advance 1.5");
    ASSERT_EQ(host->Run("scene")["scene"], "Home");

    // The next game against the bots draws at the room's last interval: cards at 2, 4.5, 7, 9.5 and
    // 12 s, where a rounded 3 s would have drawn only four by 13 s.
    host->Ok("press Home/PlayArea/OpenCreateOrJoin");
    host->Ok("press Home/createOrJoin/Dialog/Choose/Play0");
    host->Ok("await 10 GameScreen");
    host->Ok("advance 13");
    std::map<std::string, int> colours;
    std::vector<std::string> cells;
    const std::string board = "GameScreen/Table/Header/NumberBoard/";
    for (const json& o : host->Run("dump " + board).value("objects", json::array())) {
        const std::string name = o.value("name", "");
        if (!o.value("path", "").starts_with(board) || name.starts_with("Suit")) continue;
        ++colours[o.value("color", "")];
        cells.push_back(o.value("color", ""));
    }
    ASSERT_EQ(cells.size(), 52u);
    int unlit = 0;
    for (const auto& [colour, count] : colours) unlit = std::max(unlit, count);
    EXPECT_EQ(52 - unlit, 5) << "cards drawn in 13 s";
    for (ScriptedApp* app : {host.get(), ann.get()}) EXPECT_EQ(app->Finish(10), 0);
}

TEST_F(PartyRoomTest, AMemberWhoQuitsInTheWaitingRoomLeavesAtOnce) {
    // A dropped member keeps its seat this long; one who quits must not.
    server.config.room.gracePeriod = std::chrono::seconds(30);
    auto [host, ann, code] = HostAndAnnInARoom();
    const std::string annId = DeviceId(*ann);
    EXPECT_EQ(ann->Finish(10), 0);
    host->Ok("await 10 !" + R("Players/Content/" + annId));
    EXPECT_FALSE(Shown(*host, R("StartParty")));
    EXPECT_TRUE(Shown(*host, R("Players/WaitingMsg")));
    EXPECT_EQ(host->Finish(10), 0);
}

TEST_F(PartyRoomTest, AStartQueuedWhenThePlayerClosesTheWaitingRoomLosesToTheClose) {
    auto [host, ann, code] = HostAndAnnInARoom();
    host->Ok("press " + R("StartParty"));
    // The start has reached Ann's device, which hasn't run since: she closes the waiting room first.
    host->Ok("await 10 GameScreen");
    ann->Ok("press " + R("ClosePlayerWaiting"));
    ann->Ok("advance 3");
    EXPECT_EQ(ann->Run("scene")["scene"], "Home");
    EXPECT_FALSE(Shown(*ann, "Home/MessageBox"));
    EXPECT_FALSE(Shown(*ann, "Home/playerWaiting"));
    for (ScriptedApp* app : {host.get(), ann.get()}) EXPECT_EQ(app->Finish(10), 0);
}

TEST_F(PartyRoomTest, EveryDeviceListsTheMembersInTheOrderTheRoomAnnouncedThem) {
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    auto host = Player("host", 1);
    auto ann = Player("ann", 2);
    auto bo = Player("bo", 3);
    auto cy = Player("cy", 4);
    const std::string code = CreateRoom(*host);
    // Ann's seat is taken first, but her app announces her only after Bo's has.
    PressJoin(*ann, code);
    // Her join call (a loopback round trip) has long reserved her seat by then; were it slower, the
    // seats would come in the announced order and the test would merely prove less.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    JoinRoom(*bo, code);
    host->Ok("await 10 " + R("Players/Content/" + DeviceId(*bo)));
    ann->Ok("await 10 " + R("RoomCodeBox/RoomCode") + " Room code " + code);
    host->Ok("await 10 " + R("Players/Content/" + DeviceId(*ann)));
    JoinRoom(*cy, code);
    for (ScriptedApp* app : {host.get(), ann.get(), bo.get()})
        app->Ok("await 10 " + R("Players/Content/" + DeviceId(*cy)));
    cy->Ok("await 10 " + R("Players/Content/" + DeviceId(*ann)));

    // The room's order: the host, Bo, Ann, Cy; each device lists the others in it.
    EXPECT_EQ(Tiles(*host), (std::vector<std::string>{Name(*bo), Name(*ann), Name(*cy)}));
    EXPECT_EQ(Tiles(*ann), (std::vector<std::string>{Name(*host), Name(*bo), Name(*cy)}));
    EXPECT_EQ(Tiles(*bo), (std::vector<std::string>{Name(*host), Name(*ann), Name(*cy)}));
    EXPECT_EQ(Tiles(*cy), (std::vector<std::string>{Name(*host), Name(*bo), Name(*ann)}));
    for (ScriptedApp* app : {host.get(), ann.get(), bo.get(), cy.get()}) EXPECT_EQ(app->Finish(10), 0);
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
