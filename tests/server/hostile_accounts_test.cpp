// A hostile player against the real server on loopback: it knows every device id (JoinPlayer hands them
// out) and the game's shared password (it ships in every app), and guesses as fast as it can.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "room_server.h"
#include "server_fixture.h"

namespace Morvane::server::testing {
namespace {

// The test client registers with "pass1234": its accounts are those of an app from before secrets.
constexpr const char* kShared = "pass1234";
// Goes into both the server's config and the app= part of the push targets, so the two agree.
constexpr const char* kApp = "velmora-test";

// Builds the body for each kind of call: name and password alone sign in, registerUser makes it a
// registration, and a secret is left out when empty, which is how an app without secrets
// registers. The flag travels as the string "true", not as a JSON boolean.
nlohmann::json Authentication(const std::string& name, const std::string& password, bool registerUser = false,
                              const std::string& secret = "") {
    nlohmann::json args = {{"username", name}, {"password", password}};
    if (registerUser) args["register"] = "true";
    if (!secret.empty()) args["secret"] = secret;
    return {{"gameId", "velmora"}, {"connection", "public"}, {"authentication", args}};
}

HttpAnswer Auth(uint16_t port, const nlohmann::json& body) {
    return HttpCall(port, "POST", "/auth", body.dump());
}

// SetUp fills in the config but does not start the server, so each test can still change limits
// and tokens before it calls StartServer.
class HostileAccountsTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        config.sharedPassword = kShared;
        config.pushAppId = kApp;
    }

    // A device of today's app: registered with the game's password and its own secret.
    std::string Register(const std::string& device, const std::string& secret) {
        HttpAnswer answer = Auth(port, Authentication(device, kShared, true, secret));
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value. After a failure the caller gets whatever token the answer holds, or "".
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.Json().value("sessionToken", "");
    }
};

TEST_F(HostileAccountsTest, TheDeviceIdAndTheSharedPasswordDoNotOpenSomeoneElsesAccount) {
    StartServer();
    const std::string victim = "0123456789abcdef0123456789abcdef";
    Register(victim, "victims-own-secret-0001");

    EXPECT_EQ(Auth(port, Authentication(victim, kShared)).status, 401)
        << "signing in with the game's password";
    EXPECT_EQ(Auth(port, Authentication(victim, kShared, true)).status, 401) << "registering it again";
    EXPECT_EQ(Auth(port, Authentication(victim, kShared, true, "attackers-secret-0001")).status, 401)
        << "registering it again with a secret of its own";
    // The secret given at registration is now the password that signs in; the shared one served to
    // register the account but does not open it.
    HttpAnswer owner = Auth(port, Authentication(victim, "victims-own-secret-0001"));
    EXPECT_EQ(owner.status, 200) << owner.body;
    // The offer to change the password is for accounts still on the shared one, and this account
    // has had its own secret from the start.
    EXPECT_FALSE(owner.Json().contains("passwordChange"));
}

TEST_F(HostileAccountsTest, AnAccountOfTheSharedPasswordMovesToItsOwnAndTheOldWayIsClosed) {
    StartServer();
    // Registered by an app of before: the game's password is the account's.
    ASSERT_EQ(Auth(port, Authentication("legacy-device", kShared, true)).status, 200);
    // Opens a second session that takes no part in the password change, so that the end of the
    // test can tell the session that made the change from the others.
    HttpAnswer earlier = Auth(port, Authentication("legacy-device", kShared));
    std::string earlierToken = earlier.Json().value("sessionToken", "");

    HttpAnswer signIn = Auth(port, Authentication("legacy-device", kShared));
    ASSERT_EQ(signIn.status, 200);
    EXPECT_EQ(signIn.Json().value("passwordChange", false), true) << "the server offers the move";
    std::string token = signIn.Json().value("sessionToken", "");
    // Both refused calls come before the good one: a password that is too short gives 400 and a
    // missing token 401. The token must still work afterwards, so a refused change does not end
    // the session.
    EXPECT_EQ(HttpCall(port, "POST", "/auth/password", R"({"password":"x"})", token).status, 400)
        << "too short";
    EXPECT_EQ(HttpCall(port, "POST", "/auth/password", R"({"password":"its-own-secret-01"})", "").status,
              401);
    ASSERT_EQ(HttpCall(port, "POST", "/auth/password", R"({"password":"its-own-secret-01"})", token).status,
              200);

    EXPECT_EQ(Auth(port, Authentication("legacy-device", kShared)).status, 401) << "the shared password";
    EXPECT_EQ(Auth(port, Authentication("legacy-device", "its-own-secret-01")).status, 200);
    // Listing rooms serves as a probe of whether a token is still accepted: 200 for a live
    // session, 401 for an ended one.
    auto rooms = [&](const std::string& t) { return HttpCall(port, "POST", "/rooms/list", "{}", t).status; };
    EXPECT_EQ(rooms(token), 200) << "the moving session goes on";
    EXPECT_EQ(rooms(earlierToken), 401) << "a session the shared password opened before ends";
}

TEST_F(HostileAccountsTest, PushConnectionsListenOnlyAsTheSignedInDevice) {
    config.pingInterval = std::chrono::milliseconds(200);
    config.pushToken = "operator-token-0123456789";
    StartServer();
    const std::string target = std::string("/push/connect?app=") + kApp + "&device=victim-device";
    auto victim = Client("victim-device");
    // The victim connects first and stays connected through the refused attempts below, so the
    // message at the end also shows that none of them pushed it off its channel.
    ASSERT_TRUE(victim->ConnectTo(target));

    EXPECT_FALSE(RawConnection::AtTarget(port, target)->Open()) << "anonymous";
    // This client has a session of its own, so the refusal must come from comparing the device in
    // the target with the account, not from a missing token.
    auto attacker = Client("attacker-device");
    EXPECT_FALSE(attacker->ConnectTo(target)) << "another account naming the victim's device";
    TestClient forged(port, "victim-device");
    EXPECT_FALSE(forged.ConnectTo(target)) << "no session at all";

    // The victim still listens, and hears what is sent to its device.
    HttpAnswer sent = HttpCall(port, "POST", "/push/send",
                               R"({"title":"Velmora","message":"for the victim","device":"victim-device"})",
                               config.pushToken);
    ASSERT_EQ(sent.status, 200) << sent.body;
    auto text = victim->NextText();
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("for the victim"), std::string::npos);
}

// A page can't set the upgrade's Authorization header: its session comes as the subprotocol
// "bearer.<token>" beside "velmora-push", which the server picks; the session is checked all the same.
TEST_F(HostileAccountsTest, ABrowsersPushChannelCarriesItsSessionAsASubprotocol) {
    StartServer();
    const std::string target = std::string("/push/connect?app=") + kApp + "&device=page-device";
    auto page = Client("page-device");
    // Sends the WebSocket handshake as an ordinary HTTP call without an Authorization header, so
    // the test can read the status and the chosen subprotocol from the answer.
    auto upgrade = [&](const std::string& protocols) {
        return HttpCallWithHeaders(port, "GET", target,
                                   {{"Connection", "Upgrade"},
                                    {"Upgrade", "websocket"},
                                    {"Sec-WebSocket-Version", "13"},
                                    {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="},
                                    {"Sec-WebSocket-Protocol", protocols}});
    };
    HttpAnswer opened = upgrade("velmora-push, bearer." + page->Token());
    EXPECT_EQ(opened.status, 101);
    EXPECT_EQ(opened.headers["sec-websocket-protocol"], "velmora-push") << "the token is not echoed";
    struct Case {
        const char* name;
        std::string protocols;
        int status;
    };
    // The second case carries a token that is good, as the 101 above showed, but does not offer
    // velmora-push, so it must fail as surely as an unknown token or none.
    for (const Case& c : {Case{"no such session", "velmora-push, bearer.0123456789abcdef", 401},
                          Case{"not the push channel's", "bearer." + page->Token(), 401},
                          Case{"no session at all", "velmora-push", 401}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(upgrade(c.protocols).status, c.status);
    }
    auto other = Client("other-device");
    // 403 instead of 401: the session itself is valid, but it belongs to other-device while the
    // target names page-device.
    EXPECT_EQ(upgrade("velmora-push, bearer." + other->Token()).status, 403) << "another account's device";
}

TEST_F(HostileAccountsTest, ALoggedOutTokenOpensNothing) {
    StartServer();
    auto player = Client("leaving-device");
    std::string token = player->Token();
    // Shows that the session could open a room before the logout, so the 401 answers below can be
    // put down to the logout.
    ASSERT_EQ(player->CreateOrJoin("BEFORE").status, 200);
    HttpAnswer out = HttpCall(port, "POST", "/auth/logout", "{}", token);
    ASSERT_EQ(out.status, 200) << out.body;

    HttpAnswer room = player->CreateOrJoin("AFTER1");
    EXPECT_EQ(room.status, 401);
    EXPECT_EQ(room.Json()["error"], "Please sign in again");
    EXPECT_EQ(player->List().status, 401);
    EXPECT_FALSE(player->ConnectTo(std::string("/push/connect?app=") + kApp + "&device=leaving-device"));
    // Logging out ends the session and leaves the account, so a new sign-in must succeed.
    EXPECT_EQ(player->SignIn(false).status, 200) << "the owner signs in afresh";
}

TEST_F(HostileAccountsTest, FailedSignInsWaitPerAccountAndPerAddress) {
    // Long waits, so that no test run is slow enough to see one pass.
    config.accountLimits.perAccount = {3, std::chrono::seconds(600), std::chrono::seconds(3600),
                                       std::chrono::seconds(3600)};
    // Six for the address is twice the three for one account, so guesses at a single account reach
    // the account's limit first, while the address still has three left.
    config.accountLimits.perAddress = {6, std::chrono::seconds(600), std::chrono::seconds(3600),
                                       std::chrono::seconds(3600)};
    StartServer();
    Register("target", "the-real-secret-001");
    Register("fresh", "secret-of-fresh-01");
    for (int i = 0; i < 3; ++i)
        Register("other-" + std::to_string(i), "secret-of-other-" + std::to_string(i));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Auth(port, Authentication("target", "guess-000" + std::to_string(i))).status, 401);
    // This refused call must not count as another failure. If it did, the address would stand at 4
    // here, reach 6 on the second of the three guesses below, and answer the third with 429
    // instead of 401.
    HttpAnswer refused = Auth(port, Authentication("target", "the-real-secret-001"));
    EXPECT_EQ(refused.status, 429) << "even the right password waits";
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(refused.Json()["error"].get<std::string>().rfind("TooManyAttempts: ", 0), 0u) << refused.body;
    // The wait is 600 seconds and runs down from the third failure, so the answer can't exceed
    // 600; the lower bound leaves a slow run almost 100 seconds.
    EXPECT_GT(refused.Json().value("retryAfter", 0), 500);
    EXPECT_LE(refused.Json().value("retryAfter", 0), 600);

    // Spread over accounts, the guesses of one address meet the address's limit (3 more make 6).
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Auth(port, Authentication("other-" + std::to_string(i), "wrong-guess")).status, 401);
    // The account has no failures and the password is right, which leaves the address as the one
    // reason to refuse.
    EXPECT_EQ(Auth(port, Authentication("fresh", "secret-of-fresh-01")).status, 429) << "this address waits";
}

TEST_F(HostileAccountsTest, RoomCodesCanNotBeWalked) {
    config.roomLookups = {3, std::chrono::seconds(600), std::chrono::seconds(600), std::chrono::seconds(600)};
    StartServer();
    auto owner = Client("owner");
    ASSERT_EQ(owner->CreateOrJoin("SECRET", false).status, 200);
    auto walker = Client("walker");
    // Three misses use up the allowance of 3, and each is still answered 404; the wait starts with
    // the lookup after them.
    for (const char* code : {"AAAAAA", "AAAAAB", "AAAAAC"}) EXPECT_EQ(walker->Join(code).status, 404) << code;
    HttpAnswer refused = walker->Join("SECRET");
    EXPECT_EQ(refused.status, 429) << "the right code too, once the walker must wait";
    EXPECT_GT(refused.Json().value("retryAfter", 0), 0);
    // The walker's wait must not spread to other players, or one guesser could keep a friend out
    // of the room.
    EXPECT_EQ(Client("friend")->Join("SECRET").status, 200) << "the friend the code was shared with";
}

TEST_F(HostileAccountsTest, OnlyPublicRoomsAreListedToStrangers) {
    StartServer();
    auto party = Client("party-host");
    // Created without the second argument, so this also checks that a room stays unlisted unless
    // its host asks for it to be public.
    ASSERT_EQ(party->CreateOrJoin("PARTY1").status, 200);
    auto open = Client("open-host");
    ASSERT_EQ(open->CreateOrJoin("OPEN01", true).status, 200);
    HttpAnswer list = Client("stranger")->List();
    ASSERT_EQ(list.Json()["rooms"].size(), 1u) << list.body;
    EXPECT_EQ(list.Json()["rooms"][0]["roomId"], "OPEN01");
}

TEST_F(HostileAccountsTest, AFullHashQueueAnswersBusyAtOnce) {
    // One hashing thread, room for one pending hash and a costlier hash make six simultaneous
    // registrations more than the server will queue.
    config.passwordCost = PasswordCost::Interactive();
    config.hashThreads = 1;
    config.accountLimits.maxPendingHashes = 1;
    StartServer();
    std::vector<std::future<HttpAnswer>> calls;
    for (int i = 0; i < 6; ++i)
        calls.push_back(std::async(std::launch::async, [this, i] {
            return Auth(port,
                        Authentication("busy-" + std::to_string(i), kShared, true, "secret-of-busy-01"));
        }));
    int busy = 0, served = 0;
    for (auto& call : calls) {
        HttpAnswer answer = call.get();
        if (answer.status == 503) {
            ++busy;
            EXPECT_EQ(answer.Json()["error"].get<std::string>().rfind("ServerBusy", 0), 0u);
        }
        if (answer.status == 200) ++served;
    }
    // How many calls find the queue full depends on timing, so the test asks for at least one of
    // each outcome rather than exact numbers.
    EXPECT_GE(busy, 1);
    EXPECT_GE(served, 1);
}

}  // namespace
}  // namespace Morvane::server::testing
