// A party room named by a link (/play/#room=CODE) joined through the lobby once the app signed in, and
// the waiting room's invitation carrying that link when the room server serves the web game; against a
// real room server on loopback.
#include "shell/room_invitation.h"

#include "loopback_server.h"
#include "platform/ui/input_field.h"
#include "shell/create_or_join.h"
#include "shell/player_waiting.h"
#include "shell/shell_fixture.h"
#include "test_client.h"

namespace Morvane::testing {
namespace {

// Runs the app against a room server of its own, started afresh for each test. A test leaves a
// code in RoomInvitation::pending before the launch, and the signed-in home screen picks it up.
// The room server is real, while the request for the game's page is answered by hand through the
// fixture's fake web client.
class RoomInvitationTest : public ShellTest {
protected:
    server::testing::LoopbackServer server{::testing::UnitTest::GetInstance()->current_test_info()->name()};

    void SetUp() override {
        ShellTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test waits on a server
        // that didn't start. The address goes into the config before the tests launch the app.
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        config->serverUrl = server.Url();
    }
    void TearDown() override {
        // pending is static and outlives the test; a code left in it would be joined by the next
        // test's launch.
        RoomInvitation::pending.clear();
        ShellTest::TearDown();
    }

    // A friend's room with the friend in it.
    std::unique_ptr<server::testing::TestClient> FriendsRoom(const std::string& code) {
        // EXPECT rather than ASSERT, since a function that returns a value can't use the fatal
        // form. The caller must keep the returned pointer, or the friend's client is destroyed in
        // the middle of the test.
        auto host = std::make_unique<server::testing::TestClient>(server.port(), "friend");
        EXPECT_EQ(host->SignIn().status, 200);
        EXPECT_EQ(host->CreateOrJoin(code).status, 200);
        EXPECT_TRUE(host->Connect());
        host->SendJoin();
        return host;
    }

    static constexpr const char* kRoomCode = "Home/playerWaiting/Dialog/RoomCodeBox/RoomCode";
    static constexpr const char* kLobby = "Home/createOrJoin/Dialog/";
};

TEST_F(RoomInvitationTest, TheLinkedRoomIsJoinedThroughTheLobbyOnceSignedIn) {
    auto host = FriendsRoom("Ab3xYz");
    RoomInvitation::pending = "Ab3xYz";
    LaunchHome(ReturningGuest(15000));
    ASSERT_TRUE(Until([&] { return Shown(kRoomCode); })) << Message();
    EXPECT_EQ(TextAt(kRoomCode), "Room code Ab3xYz");
    EXPECT_EQ(Profile().playType, PlayType::Party);
    EXPECT_TRUE(RoomInvitation::pending.empty()) << "joined once";
    EXPECT_TRUE(host->NextOf("JoinPlayer").has_value());
}

TEST_F(RoomInvitationTest, ARoomNotThereLeavesThePlayerInTheLobbyWithTheCodeAndTheMessage) {
    // No friend opens this room, so the code names nothing on the server. The failure empties
    // pending too, so the code isn't tried again.
    RoomInvitation::pending = "Gone12";
    LaunchHome(ReturningGuest(15000));
    ASSERT_TRUE(Until([&] { return !Message().empty(); }));
    EXPECT_EQ(Message(), "Room not found");
    EXPECT_TRUE(Shown(std::string(kLobby) + "Party"));
    EXPECT_EQ(At(std::string(kLobby) + "Party/RoomCode")->GetComponent<engine::InputField>()->text, "Gone12");
    EXPECT_TRUE(RoomInvitation::pending.empty());
}

TEST_F(RoomInvitationTest, AShortBalanceIsToldAsInTheLobby) {
    auto host = FriendsRoom("Ab3xYz");
    RoomInvitation::pending = "Ab3xYz";
    LaunchHome(ReturningGuest(1000));
    ASSERT_TRUE(Until([&] { return !Message().empty(); }));
    EXPECT_EQ(Message(), "You dont have enough coins!");
    EXPECT_FALSE(Shown(kRoomCode));
    EXPECT_TRUE(RoomInvitation::pending.empty());
}

// The prefix must match exactly, case and # included, and the whole rest must be a code of
// letters, digits, - or _. One foreign character such as % or & refuses it all instead of cutting
// the code short there.
TEST(RoomInvitationFragment, OnlyARoomCodeIsTaken) {
    struct Case {
        const char* fragment;
        const char* code;
    };
    for (const Case& c : {Case{"#room=Ab3xYz", "Ab3xYz"}, Case{"#room=a-b_9", "a-b_9"}, Case{"", ""},
                          Case{"#room=", ""}, Case{"#Room=Ab3xYz", ""}, Case{"#room=Ab%20x", ""},
                          Case{"#room=Ab3xYz&x=1", ""}, Case{"room=Ab3xYz", ""}, Case{"#room=<script>", ""}})
        EXPECT_EQ(RoomInvitation::CodeInFragment(c.fragment), c.code) << c.fragment;
    // Length is bounded as well: 65 allowed characters give no code.
    EXPECT_EQ(RoomInvitation::CodeInFragment("#room=" + std::string(65, 'a')), "");
}

// The invitation: the game's link when the room server answers GET /play/, as before when it doesn't.
TEST_F(RoomInvitationTest, TheInvitationCarriesTheGamesLinkWhenTheServerServesIt) {
    auto host = FriendsRoom("Ab3xYz");
    RoomInvitation::pending = "Ab3xYz";
    LaunchHome(ReturningGuest(15000));
    ASSERT_TRUE(Until([&] { return Shown(kRoomCode); })) << Message();
    auto* waiting = At("Home/playerWaiting")->GetComponent<PlayerWaiting>();
    const std::string plain = waiting->ShareText();
    EXPECT_EQ(plain.find("#room="), std::string::npos) << "not before the server said so";

    // Joining the room doesn't settle whether the game is served; that waits for this answer. The
    // two frames let it reach the panel before the text is read again.
    ASSERT_TRUE(web->Respond(server.Url() + "/play/", engine::WebResponse::Success("<!doctype html>")));
    runner.Frame(0.02);
    runner.Frame(0.02);
    const std::string linked = waiting->ShareText();
    EXPECT_EQ(linked, plain + " Or play in your browser : " + server.Url() + "/play/#room=Ab3xYz");
    // Pasted whole into the lobby's field, it still leaves the code.
    EXPECT_EQ(CreateOrJoin::RoomCodeIn(linked), "Ab3xYz");
}

TEST_F(RoomInvitationTest, AServerWithoutTheGameLeavesTheInvitationAsItWas) {
    auto host = FriendsRoom("Ab3xYz");
    RoomInvitation::pending = "Ab3xYz";
    LaunchHome(ReturningGuest(15000));
    ASSERT_TRUE(Until([&] { return Shown(kRoomCode); })) << Message();
    auto* waiting = At("Home/playerWaiting")->GetComponent<PlayerWaiting>();
    // A 404 is an answer too, and it must leave the text without a link.
    ASSERT_TRUE(web->Respond(server.Url() + "/play/", engine::WebResponse::Failure("Not found", 404)));
    runner.Frame(0.02);
    runner.Frame(0.02);
    EXPECT_EQ(waiting->ShareText(),
              "I want to play Velmora with you! Please install from : " + waiting->ShareURL() +
                  " Start game and go to Party and enter Party Code : Ab3xYz");
}

// ws becomes http and wss becomes https, the port is kept, and a trailing slash isn't doubled. No
// address gives no page, not a bare /play/.
TEST(WebGamePage, TheRoomServersAddressGivesThePage) {
    EXPECT_EQ(PlayerWaiting::WebGamePage("http://127.0.0.1:8080"), "http://127.0.0.1:8080/play/");
    EXPECT_EQ(PlayerWaiting::WebGamePage("https://rooms.example.org/"), "https://rooms.example.org/play/");
    EXPECT_EQ(PlayerWaiting::WebGamePage("ws://10.0.0.2:41717"), "http://10.0.0.2:41717/play/");
    EXPECT_EQ(PlayerWaiting::WebGamePage("wss://rooms.example.org"), "https://rooms.example.org/play/");
    EXPECT_EQ(PlayerWaiting::WebGamePage(""), "");
}

}  // namespace
}  // namespace Morvane::testing
