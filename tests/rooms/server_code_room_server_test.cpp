// ServerCode against the real room server on a loopback port: sign-in, rooms and their messages.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "loopback_server.h"
#include "platform/core/bounded_file.h"
#include "platform/core/log.h"
#include "platform/net/install_secret.h"
#include "profile/do_not_destroy.h"
#include "profile/player_info.h"
#include "profile/profile_fixture.h"
#include "rooms/first_scene.h"
#include "rooms/server_code.h"
#include "test_client.h"

namespace Morvane::testing {
namespace {

// Runs the app headless against a LoopbackServer, with at most one bare client beside it as a
// second player. Answers arrive while frames run, so a test makes a call and then waits in Until
// for the state the call should lead to.
class ServerCodeRoomServerTest : public ProfileTest {
protected:
    // Chosen in the constructor, so it is in place before SetUp and before any Launch.
    ServerCodeRoomServerTest() { holderBuilder = BuildPersistentHolder; }

    void SetUp() override {
        ProfileTest::SetUp();
        // A game's draw at the server's own pace: these tests look at the room, not at a whole game.
        server.config.room = server::RoomSettings{};
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
    }

    void TearDown() override {
        // The guest goes first because its client was built on run's engine.mainThread. The server
        // stops once both of its clients are gone.
        guest.reset();
        run.reset();
        server.Stop();
        ProfileTest::TearDown();
    }

    // A test that calls this has Stop run twice, since TearDown calls it again.
    void StopServer() { server.Stop(); }
    std::string Url() const { return server.Url(); }

    // The app, with a message box to read.
    ServerCode& App() {
        Launch();
        auto* box = run->engine.Create("MessageBox");
        // The box starts hidden, so activeSelf() turning true later means that a message was
        // shown.
        box->SetActive(false);
        ServerCode::Instance->InitializeMessageBox(
            nullptr, box, run->engine.Create("Message")->AddComponent<engine::Text>());
        return *ServerCode::Instance;
    }

    // The app signed in as `device`.
    ServerCode& SignedInApp(const std::string& device) {
        App();
        // The device id and the address must be set before Authentication, which signs in with
        // them. The call returns before the answer is there, so the wait below runs frames until
        // player is filled.
        PlayerInfo::Instance->userID(device);
        PlayerInfo::Instance->userName(device + " name");
        ServerCode::Instance->serverUrl = Url();
        ServerCode::Instance->Authentication({});
        // EXPECT and not ASSERT: an ASSERT returns without a value, which a function returning a
        // reference can't do.
        EXPECT_TRUE(Until([] { return ServerCode::Instance->player != nullptr; })) << "sign-in";
        return *ServerCode::Instance;
    }

    // Frames on the headless runner until `done`, for at most 5 s of real time.
    template <typename F>
    bool Until(F done) {
        // The limit is real time because the server answers in real time, while each frame moves
        // the app's clock by 0.02 s. With at least 1 ms of sleep per round, 5 s allow at most
        // about 5000 frames, or 100 s for the app. The condition is tested before the deadline, so
        // a state reached late in the last round still counts.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            run->runner.Frame(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Another player beside the app, on the bare backend client.
    struct Guest {
        std::unique_ptr<BackendClient> client;
        std::shared_ptr<RoomConnection> room;
        std::vector<RoomMessage> heard;
        std::optional<BackendError> error;
        // Set when the sign-in succeeds. A failed one leaves it false, and the wait for it then
        // runs out.
        bool done = false;
    };

    Guest& GuestIn(const std::string& device, const std::string& code) {
        // Replaces any former guest. The callbacks reach the fields through the fixture's pointer,
        // so each field they fill belongs to the guest held at that moment.
        guest = std::make_unique<Guest>();
        guest->client = std::make_unique<BackendClient>(Url(), run->engine.mainThread);
        guest->client->SignIn("velmora", "public",
                              {{"register", "true"}, {"username", device}, {"password", "Vlm0ra24"}},
                              [this](auto error) { guest->done = !error; });
        EXPECT_TRUE(Until([this] { return guest->done; }));
        // Joins only after the sign-in has answered. The message handler is attached in the join's
        // own callback, before JoinPlayer is sent below, so heard holds what the room says in
        // reply.
        guest->client->JoinRoom(code, {{"DeviceId", device}}, [this](auto room, auto error) {
            guest->room = room;
            guest->error = error;
            if (room) room->OnMessage([this](const RoomMessage& m) { guest->heard.push_back(m); });
        });
        // Either outcome ends the wait. A refused join leaves room null and error set, and the
        // test decides what that means.
        EXPECT_TRUE(Until([this] { return guest->room || guest->error; }));
        if (guest->room) guest->room->Send({"JoinPlayer", {device, device + " name", "3"}});
        return *guest;
    }

    // The ids in list order, which lets a test check the seats as well as the members.
    std::vector<std::string> JoinedIds() const {
        std::vector<std::string> ids;
        for (const auto& p : ServerCode::Instance->joinedPlayer) ids.push_back(p->playerID);
        return ids;
    }

    std::string Message() const { return DoNotDestroy::Instance->message->text; }

    // Named after the running test. The fixture is built once per test, so current_test_info() is
    // already that test here.
    server::testing::LoopbackServer server{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::unique_ptr<Guest> guest;
};

TEST_F(ServerCodeRoomServerTest, ANewDeviceIsRegisteredSilently) {
    SignedInApp("device-new");
    // The log shows that a plain sign-in was tried and refused first. Registration followed from
    // that answer, without opening the message box.
    EXPECT_TRUE(LogHas("ERROR_Authentication : UnknownUser"));
    EXPECT_FALSE(DoNotDestroy::Instance->messageBox->activeSelf());
    EXPECT_FALSE(ServerCode::Instance->player->UserId().empty());
}

TEST_F(ServerCodeRoomServerTest, CreatorAndJoinerSeeEveryMemberInSeatOrder) {
    ServerCode& app = SignedInApp("host-device");
    app.CreateNewRoom("Ab3xYz");
    ASSERT_TRUE(Until([&] { return app.RoomConnected() && app.joinedPlayer.size() == 1; }));
    EXPECT_TRUE(app.isAdmin);
    EXPECT_EQ(app.roomCode, "Ab3xYz");

    Guest& other = GuestIn("guest-device", "Ab3xYz");
    ASSERT_TRUE(other.room) << other.error->fullText;
    // Two messages are awaited because the room tells a newcomer who is seated already before it
    // announces the newcomer. The guest came second, yet heard[0] names the host and heard[1] the
    // guest itself.
    ASSERT_TRUE(Until([&] { return app.joinedPlayer.size() == 2 && other.heard.size() == 2; }));
    EXPECT_EQ(JoinedIds(), (std::vector<std::string>{"host-device", "guest-device"}));
    EXPECT_EQ(std::get<std::string>(other.heard[0].args[0]), "host-device");
    EXPECT_EQ(std::get<std::string>(other.heard[1].args[0]), "guest-device");
    EXPECT_EQ(app.joinedPlayer[1]->playerImage, "3");

    // Leaving tells the room, which drops the member from every list.
    other.room->Send({"DisconectPlayer", {}});
    other.room->Disconnect();
    // The list shrinks only when the room's word of the leave has come back and been dispatched,
    // hence another wait.
    ASSERT_TRUE(Until([&] { return app.joinedPlayer.size() == 1; }));
    EXPECT_EQ(JoinedIds(), std::vector<std::string>{"host-device"});
}

// A friend's code typed in the wrong case: the app joins the one room it matches, on the real server.
TEST_F(ServerCodeRoomServerTest, ACodeTypedInTheWrongCaseJoinsTheFriendsRoom) {
    ServerCode& app = SignedInApp("joining-device");
    // Built by hand because GuestIn can only join, and here the guest has to open the room.
    guest = std::make_unique<Guest>();
    guest->client = std::make_unique<BackendClient>(Url(), run->engine.mainThread);
    guest->client->SignIn("velmora", "public",
                          {{"register", "true"}, {"username", "host-device"}, {"password", "Vlm0ra24"}},
                          [this](auto error) { guest->done = !error; });
    ASSERT_TRUE(Until([this] { return guest->done; }));
    guest->client->CreateOrJoinRoom("Ab3xYz", "Brisquel", true, {}, {{"DeviceId", "host-device"}},
                                    [this](auto room, auto error) {
                                        guest->room = room;
                                        guest->error = error;
                                    });
    // CreateOrJoinRoom answers in a callback, so the room must be seen to exist before the app
    // looks for it.
    ASSERT_TRUE(Until([this] { return guest->room || guest->error; }));
    ASSERT_TRUE(guest->room) << guest->error->fullText;
    guest->room->Send({"JoinPlayer", {"host-device", "Host", "3"}});

    PlayerInfo::Instance->playType = PlayType::Party;
    // The code differs from the room's in the case of b, x and z. Two listed players prove that
    // the app reached the guest's room and did not open one of its own.
    app.JoinRoom("AB3XYZ");
    ASSERT_TRUE(Until([&] { return app.joinedPlayer.size() == 2; })) << Message();
    EXPECT_EQ(JoinedIds(), (std::vector<std::string>{"host-device", "joining-device"}));
    EXPECT_FALSE(app.isAdmin);
}

TEST_F(ServerCodeRoomServerTest, ALateJoinerIsRefusedWithTheRoomsMessage) {
    ServerCode& app = SignedInApp("late-device");
    app.CreateNewRoom("Late01");
    ASSERT_TRUE(Until([&] { return app.joinedPlayer.size() == 1; }));
    Guest& other = GuestIn("early-device", "Late01");
    ASSERT_TRUE(Until([&] { return app.joinedPlayer.size() == 2; }));
    app.SendStartParty("late-device");
    // The start must have come back from the room before the third device tries, or the room might
    // still be open to it. Looking at the newest message works because the cards follow at the
    // server's own pace, set in SetUp.
    ASSERT_TRUE(Until([&] { return !other.heard.empty() && other.heard.back().type == "GameStart"; }));

    // A third device joining now is refused by the room; the app takes the guest's seat to be that device.
    app.SendDisconnect();
    PlayerInfo::Instance->playType = PlayType::Party;
    PlayerInfo::Instance->userID("third-device");
    // Cleared by hand, so that the wait below can end only with the new device's sign-in and not
    // with the one before it.
    ServerCode::Instance->player = nullptr;
    ServerCode::Instance->Authentication({});
    ASSERT_TRUE(Until([] { return ServerCode::Instance->player != nullptr; }));
    app.JoinRoom("Late01");
    ASSERT_TRUE(Until([&] { return DoNotDestroy::Instance->messageBox->activeSelf(); }));
    EXPECT_EQ(Message(), ServerCode::kRefusedMessage);
    // The refused app must not keep a seat, nor the list of the room it left.
    EXPECT_TRUE(app.joinedPlayer.empty());
}

// A refusal while quick joining lists the rooms and joins again (here the one room there is, the app's
// own, made by the first try), a bounded number of times.
TEST_F(ServerCodeRoomServerTest, ARefusedQuickJoinTriesAgainABoundedNumberOfTimes) {
    ServerCode& app = SignedInApp("quick-device");
    PlayerInfo::Instance->playType = PlayType::Play;
    app.CreateRoom();
    // Weak, so that remembering the last connection doesn't keep it alive. It is also how the loop
    // tells a new connection from the one just refused.
    std::weak_ptr<RoomConnection> previous;
    int connections = 0;
    // One pass per connection: pass 0 is the first try and the others are retries. The log line
    // checked at the end speaks of 4 refusals, so the passes run from 0 to 3.
    for (int refusal = 0; refusal <= ServerCode::kQuickJoinRetries; ++refusal) {
        ASSERT_TRUE(Until([&] {
            return app.RoomConnected() && (previous.expired() || previous.lock() != app.roomConnection);
        })) << "connection "
            << refusal + 1;
        previous = app.roomConnection;
        ++connections;
        // A code made for a quick join has 10 characters, unlike the 6 of the party codes in these
        // tests.
        EXPECT_EQ(app.roomCode.size(), 10u);
        EXPECT_FALSE(DoNotDestroy::Instance->messageBox->activeSelf());
        // The real room lets the app in, so the refusal is put straight into the app's queue. It
        // carries the app's own user id, as a refusal meant for this player.
        app.handlemessage(nullptr, {"NotAllowToJoin", {app.player->UserId()}});
    }
    ASSERT_TRUE(Until([&] { return DoNotDestroy::Instance->messageBox->activeSelf(); }));
    EXPECT_EQ(Message(), ServerCode::kRefusedMessage);
    EXPECT_EQ(connections, ServerCode::kQuickJoinRetries + 1) << "the first try and its retries";
    // After the last refusal the app gives up the connection too, and doesn't stay in a room that
    // turned it away.
    EXPECT_FALSE(app.RoomConnected());
    EXPECT_TRUE(LogHas("Quick join: refused 4 times, giving up"));
}

TEST_F(ServerCodeRoomServerTest, AGameThatLosesItsServerTriesABoundedNumberOfTimesThenPlaysOnWithoutIt) {
    ServerCode& app = SignedInApp("host-device");
    // A scene with a single object stands in for the game, so the start can load "Game" without
    // the real screen.
    run->engine.RegisterScene("Game", [](engine::Engine& e) { e.Create("GameStandIn"); });
    // Few tries with short pauses, so that the whole series ends inside the 5 s of one Until.
    app.resumeAttempts = 3;
    app.resumeRetrySeconds = 0.5;
    app.CreateNewRoom("Gone02");
    ASSERT_TRUE(Until([&] { return app.joinedPlayer.size() == 1; }));
    GuestIn("guest-device", "Gone02");
    ASSERT_TRUE(Until([&] { return app.joinedPlayer.size() == 2; }));
    app.SendStartParty("host-device");
    ASSERT_TRUE(Until([&] { return !guest->heard.empty() && guest->heard.back().type == "GameStart"; }));
    // The scene is awaited before the server stops, because a connection lost in a running game is
    // resumed, while one lost in the waiting room closes the room.
    ASSERT_TRUE(Until([&] { return run->engine.sceneName() == "Game"; })) << "the app took the start";

    StopServer();
    // Two waits in this order: Resuming() is false before the loss is noticed too, so waiting only
    // for false would end at once, with no attempt made.
    ASSERT_TRUE(Until([&] { return app.Resuming(); })) << "the lost connection was noticed";
    ASSERT_TRUE(Until([&] { return !app.Resuming(); }));
    int attempts = 0;
    // Each failed attempt logs one such line, so counting them counts the attempts.
    for (const auto& line : engine::Log::Captured())
        if (line.find("Error Resuming Room: ") != std::string::npos) ++attempts;
    EXPECT_EQ(attempts, 3);
    EXPECT_TRUE(LogHas("Room connection given up after 3 attempts"));
    EXPECT_FALSE(app.RoomConnected());
    EXPECT_EQ(app.joinedPlayer.size(), 2u) << "the game plays on with its players";

    // Nothing tries again later.
    run->runner.Advance(10);
    EXPECT_FALSE(app.Resuming());
}

// Keeps only whether the waiting room is on screen, which is all the test asks of the home screen.
struct RecordingHomePanels : HomePanels {
    bool waitingShown = false;
    void ShowWaitingRoom() override { waitingShown = true; }
    void HideWaitingRoom() override { waitingShown = false; }
};

TEST_F(ServerCodeRoomServerTest, AWaitingRoomWhoseConnectionEndsSaysSoAndCloses) {
    ServerCode& app = SignedInApp("host-device");
    RecordingHomePanels home;
    app.homePanels = &home;
    app.CreateNewRoom("Lost01");
    ASSERT_TRUE(Until([&] { return app.joinedPlayer.size() == 1; }));
    // Checked before the server stops. Otherwise the wait for a hidden room would also pass if it
    // had never been shown.
    EXPECT_TRUE(home.waitingShown);

    StopServer();
    ASSERT_TRUE(Until([&] { return !home.waitingShown; })) << "the dead waiting room stayed on screen";
    EXPECT_EQ(Message(), ServerCode::kRoomLostMessage);
    EXPECT_TRUE(app.joinedPlayer.empty());
    EXPECT_FALSE(app.RoomConnected());
    // home is a local of this test and the app lives on until TearDown, so the pointer must be
    // taken back before home goes.
    app.homePanels = nullptr;
}

TEST_F(ServerCodeRoomServerTest, WithTheServerGoneARoomCallSaysSo) {
    ServerCode& app = App();
    // The address is copied while the server runs, so the app calls a port that did have a
    // listener.
    const std::string url = Url();
    StopServer();
    app.serverUrl = url;
    app.Authentication({});
    // No player will appear, so there is no success to wait for. The sign-in is over when no job
    // is pending and nothing is queued for the main thread.
    ASSERT_TRUE(
        Until([&] { return run->engine.mainThread.PendingJobs() == 0 && run->engine.mainThread.Empty(); }));
    app.CreateNewRoom("Gone01");
    EXPECT_EQ(Message(), ServerCode::kNoServerMessage);
    EXPECT_EQ(app.player, nullptr);
    EXPECT_TRUE(LogHas("ERROR_Authentication : Cannot reach the server"));
}

// A session that ends on the server (past --session-lifetime, or revoked) is renewed by the app itself,
// and the call that met it is made once more: the player never hears "Please sign in again".
TEST_F(ServerCodeRoomServerTest, AnEndedSessionIsRenewedAndTheCallMadeOnceMore) {
    ServerCode& app = SignedInApp("renewing-device");
    // Ends the session over plain HTTP, behind the app's back, so the app still holds a token the
    // server no longer takes. The token is read at each call, which lets the second use end the
    // renewed session.
    auto endSession = [&] {
        ASSERT_EQ(
            server::testing::HttpCall(server.port(), "POST", "/auth/logout", "{}", app.player->SessionToken())
                .status,
            200);
    };
    endSession();
    std::string ended = app.player->SessionToken();
    app.CreateNewRoom("RENEW1");
    // The message box ends the wait as well, so a failed renewal is reported at once with its text
    // and not as a timeout.
    ASSERT_TRUE(
        Until([&] { return app.RoomConnected() || DoNotDestroy::Instance->messageBox->activeSelf(); }));
    EXPECT_FALSE(DoNotDestroy::Instance->messageBox->activeSelf()) << Message();
    EXPECT_TRUE(app.RoomConnected());
    EXPECT_NE(app.player->SessionToken(), ended);

    // A join (a resume's call as well) the same way, into the room a guest keeps open.
    GuestIn("renewal-guest", "RENEW1");
    ASSERT_TRUE(guest->room);
    // The app leaves, but the guest's connection keeps RENEW1 in being, so the join below has a
    // room to enter.
    app.LeaveTable();
    endSession();
    app.JoinRoom("RENEW1");
    ASSERT_TRUE(
        Until([&] { return app.RoomConnected() || DoNotDestroy::Instance->messageBox->activeSelf(); }));
    EXPECT_FALSE(DoNotDestroy::Instance->messageBox->activeSelf()) << Message();
}

// A quick join's room is for strangers to find; a party's is found by its code alone.
TEST_F(ServerCodeRoomServerTest, AQuickJoinsRoomIsListedAndAPartysIsNot) {
    ServerCode& app = SignedInApp("listing-device");
    // A separate account asks for the list, so the answer is what another player would be shown.
    nlohmann::json stranger = {
        {"gameId", "velmora"},
        {"connection", "public"},
        {"authentication", {{"register", "true"}, {"username", "stranger"}, {"password", "Vlm0ra24"}}}};
    std::string token = server::testing::HttpCall(server.port(), "POST", "/auth", stranger.dump())
                            .Json()
                            .value("sessionToken", "");
    // The id of the first listed room, or an empty text when there is none.
    auto listed = [&] {
        auto rooms = server::testing::HttpCall(server.port(), "POST", "/rooms/list",
                                               R"({"roomType":"Brisquel"})", token)
                         .Json()["rooms"];
        return rooms.empty() ? std::string() : rooms[0].value("roomId", "");
    };
    app.CreateNewRoom("PARTY7");
    ASSERT_TRUE(Until([&] { return app.RoomConnected(); }));
    EXPECT_EQ(listed(), "");
    app.LeaveTable();
    PlayerInfo::Instance->playType = PlayType::Play;
    app.CreateRoom();
    // The length tells the new room from PARTY7, whose code has 6 characters, so the wait can't
    // end on the party's room.
    ASSERT_TRUE(Until([&] { return app.RoomConnected() && app.roomCode.size() == 10; }));
    EXPECT_EQ(listed(), app.roomCode);
}

TEST_F(ServerCodeRoomServerTest, ALogoutEndsTheSessionOnTheServerAndTheDeviceOpensAFreshOne) {
    ServerCode& app = SignedInApp("logout-device");
    std::string before = app.player->SessionToken();
    app.SignOut();
    // The player may be null between the logout and the new sign-in, so it is tested before its
    // token is read.
    ASSERT_TRUE(Until([&] { return app.player && app.player->SessionToken() != before; }));
    // The same call with both tokens: 401 for the old one shows that the session ended on the
    // server and was not just forgotten by the app.
    EXPECT_EQ(server::testing::HttpCall(server.port(), "POST", "/rooms/list", "{}", before).status, 401);
    EXPECT_EQ(
        server::testing::HttpCall(server.port(), "POST", "/rooms/list", "{}", app.player->SessionToken())
            .status,
        200);
}

TEST_F(ServerCodeRoomServerTest, AnAccountOfTheSharedPasswordMovesToTheInstallsOwnSecret) {
    // Registered by an app of before, with the game's password as the account's.
    nlohmann::json legacy = {
        {"gameId", "velmora"},
        {"connection", "public"},
        {"authentication", {{"register", "true"}, {"username", "legacy-device"}, {"password", "Vlm0ra24"}}}};
    ASSERT_EQ(server::testing::HttpCall(server.port(), "POST", "/auth", legacy.dump()).status, 200);

    ServerCode& app = App();
    PlayerInfo::Instance->userID("legacy-device");
    app.serverUrl = Url();
    // Set before Authentication, so the install's secret is written below the test server's own
    // directory.
    app.dataDir = (server.dir / "app-data").string();
    app.Authentication({});
    // Waits for the log line and not for player, because being signed in doesn't yet show that the
    // password has been changed.
    ASSERT_TRUE(Until([this] { return LogHas(ServerCode::kOwnPasswordLog); }));
    EXPECT_NE(app.player, nullptr);

    const std::string file = (server.dir / "app-data" / engine::kInstallSecretFile).string();
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode. What remains must be read and write for the
    // owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string secret = engine::LoadOrCreateInstallSecret(app.dataDir);
    EXPECT_EQ(secret.size(), 64u) << "the kept one, read again";
    // The body is rebuilt without the register entry, so the answer depends on the existing
    // account and its password alone.
    auto signIn = [&](const std::string& password) {
        nlohmann::json body = legacy;
        body["authentication"] = {{"username", "legacy-device"}, {"password", password}};
        return server::testing::HttpCall(server.port(), "POST", "/auth", body.dump()).status;
    };
    EXPECT_EQ(signIn("Vlm0ra24"), 401) << "the game's password opens it no more";
    // Signing in with the secret read from the file proves that it is the one the account was
    // moved to.
    EXPECT_EQ(signIn(secret), 200);
}

}  // namespace
}  // namespace Morvane::testing
