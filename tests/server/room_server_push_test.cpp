/*
 * Drives the push channel from both ends: devices listen over WebSocket while an operator posts
 * notifications to /push/send. The fixture sets the app, token and ping interval, and each test
 * starts the server itself so that it can change the configuration first. Refusals are mostly
 * proven by what still works afterwards: a later notification must be the next frame a listener
 * gets, or a good target must still open.
 */
#include <gtest/gtest.h>

#include "room_server.h"
#include "server_fixture.h"

namespace Morvane::server::testing {
namespace {

constexpr const char* kApp = "velmora-test";
constexpr const char* kToken = "operator-token-0123456789";

// Fixture for the push tests. SetUp leaves the server stopped, so a test must call StartServer
// before it uses Device or Send.
class PushChannelTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        config.pushAppId = kApp;
        config.pushToken = kToken;
        // Short, so that the silent device is closed for idleness within the time of a test.
        config.pingInterval = std::chrono::milliseconds(100);
    }

    // The device goes into the query as it stands, so a caller that wants a slash in it passes
    // "a%2Fb" already escaped.
    static std::string Target(const std::string& device, const std::string& app = kApp) {
        return "/push/connect?app=" + app + "&device=" + device;
    }

    // A device listening on the push channel, signed in as itself.
    std::unique_ptr<TestClient> Device(const std::string& device) {
        auto client = Client(device);
        EXPECT_TRUE(client->ConnectTo(Target(device))) << device;
        return client;
    }

    // Returns the answer unchecked, since callers expect refusals as often as successes. Leaving
    // "device" out of the body addresses every listener.
    HttpAnswer Send(const nlohmann::json& body, const std::string& token = kToken) {
        return HttpCall(port, "POST", "/push/send", body.dump(), token);
    }

    // The next frame the device gets is the notification with this message.
    static void ExpectNotification(TestClient& device, const std::string& message) {
        // Reads exactly one frame, so anything unexpected that arrived earlier fails the
        // comparison below instead of being skipped.
        auto text = device.NextText();
        ASSERT_TRUE(text) << device.Name() << " got nothing; waited for " << message;
        auto doc = nlohmann::json::parse(*text, nullptr, false);
        EXPECT_EQ(doc.value("type", ""), "Notification");
        EXPECT_EQ(doc.value("title", ""), "Velmora");
        EXPECT_EQ(doc.value("message", ""), message) << device.Name();
        EXPECT_FALSE(doc.value("id", "").empty());
    }
};

TEST_F(PushChannelTest, TheOperatorReachesOneDeviceOrEveryListeningDevice) {
    StartServer();
    auto a = Device("device-a");
    auto b = Device("device-b");

    HttpAnswer one = Send({{"title", "Velmora"}, {"message", "Only A"}, {"device", "device-a"}});
    EXPECT_EQ(one.status, 200) << one.body;
    EXPECT_EQ(one.Json()["delivered"], 1);
    HttpAnswer all = Send({{"title", "Velmora"}, {"message", "Everyone"}});
    EXPECT_EQ(all.status, 200) << all.body;
    EXPECT_EQ(all.Json()["delivered"], 2);
    ExpectNotification(*a, "Only A");
    ExpectNotification(*a, "Everyone");
    ExpectNotification(*b, "Everyone");

    // A named device that is not listening gives 404, yet the body still carries a delivered
    // count, here 0.
    HttpAnswer absent = Send({{"title", "Velmora"}, {"message", "Nobody"}, {"device", "device-c"}});
    EXPECT_EQ(absent.status, 404);
    EXPECT_EQ(absent.Json()["delivered"], 0);

    std::string metrics = HttpCall(port, "GET", "/metrics", "").body;
    // Three deliveries are one to A alone, then one each to A and B; the absent device adds none.
    // The newline in the searched text ends the number, so 30 would not pass for 3.
    EXPECT_NE(metrics.find("velmora_push_connections 2\n"), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("velmora_push_notifications_total 3\n"), std::string::npos);
}

TEST_F(PushChannelTest, SendsWithoutTheTokenAreRefusedAndReachNobody) {
    StartServer();
    auto a = Device("device-a");
    // One Authorization header that must be refused. The prefix and the "x" suffix cases fail a
    // comparison that stops at the shorter of the two strings.
    struct Case {
        const char* name;
        std::string authorization;  // the whole header; empty: none
    } cases[] = {
        {"no header", ""},
        {"wrong token", "Bearer not-the-token"},
        {"token prefix", std::string("Bearer ") + std::string(kToken).substr(0, 10)},
        {"token and more", std::string("Bearer ") + kToken + "x"},
        {"other scheme", std::string("Basic ") + kToken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each refused message carries its case name, so one that leaked through could be told
        // from the marker sent at the end.
        HttpAnswer answer = HttpCallWithAuthorization(
            port, "POST", "/push/send", nlohmann::json{{"title", "Velmora"}, {"message", c.name}}.dump(),
            c.authorization);
        EXPECT_EQ(answer.status, 401) << answer.body;
    }
    EXPECT_EQ(Send({{"title", "Velmora"}, {"message", "Marker"}}).status, 200);
    // The marker must be the first frame A ever receives, which shows that none of the five
    // refused sends reached it.
    ExpectNotification(*a, "Marker");
}

TEST_F(PushChannelTest, WithoutAConfiguredTokenNobodyCanSend) {
    config.pushToken.clear();
    StartServer();
    // The sent token is as empty as the configured one, and that match must not let the send in.
    // The answer is 403 here, where a wrong token against a configured one gets 401.
    EXPECT_EQ(Send({{"title", "Velmora"}, {"message", "m"}}, "").status, 403);
    EXPECT_EQ(Send({{"title", "Velmora"}, {"message", "m"}}, "anything").status, 403);
}

TEST_F(PushChannelTest, BadSendBodiesAreRefused) {
    StartServer();
    // In turn: no message at all, a message of 2000 characters, and a device name holding a
    // character that is not accepted.
    EXPECT_EQ(Send({{"title", "Velmora"}}).status, 400);
    EXPECT_EQ(Send({{"title", "Velmora"}, {"message", std::string(2000, 'm')}}).status, 400);
    EXPECT_EQ(Send({{"title", "Velmora"}, {"message", "m"}, {"device", "a&b"}}).status, 400);
}

TEST_F(PushChannelTest, OnlyDevicesOfTheConfiguredAppMayListen) {
    StartServer();
    struct Case {
        const char* name;
        std::string target;
    } cases[] = {
        {"other app", Target("device-a", "another-app")},        {"no app", "/push/connect?device=device-a"},
        {"no device", "/push/connect?app=" + std::string(kApp)}, {"bad device", Target("a%2Fb")},
        {"long device", Target(std::string(65, 'a'))},
    };
    // One valid token serves every case, so a refusal comes from the target and not from the
    // sign-in.
    std::string token = Client("device-a")->Token();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(RawConnection::AtTarget(port, c.target, token)->Open());
    }
    // The same token with a good target opens, which shows that the refusals above were not caused
    // by the token.
    EXPECT_TRUE(RawConnection::AtTarget(port, Target("device-a"), token)->Open());
}

TEST_F(PushChannelTest, AServerWithoutAPushAppHasNoChannel) {
    config.pushAppId.clear();
    StartServer();
    EXPECT_FALSE(RawConnection::AtTarget(port, Target("device-a"))->Open());
    // An empty app in the query equals the cleared app id, and the channel must stay shut all the
    // same.
    EXPECT_FALSE(RawConnection::AtTarget(port, "/push/connect?app=&device=device-a")->Open());
}

TEST_F(PushChannelTest, ANewerConnectionOfTheSameDeviceReplacesTheOlder) {
    StartServer();
    auto older = Device("device-a");
    auto newer = Device("device-a");
    // 1008 is the WebSocket close code for a policy violation. Waiting for it also makes sure the
    // older connection is gone before the send that must reach the newer one.
    EXPECT_EQ(older->WaitClosed(), 1008);
    EXPECT_EQ(Send({{"title", "Velmora"}, {"message", "To the newer"}, {"device", "device-a"}}).status, 200);
    ExpectNotification(*newer, "To the newer");
}

// A named way to misbehave; act runs on a push connection that is already open.
struct Abuse {
    const char* name;
    std::function<void(RawConnection&)> act;
};

TEST_F(PushChannelTest, DataFramesOversizedFramesAndSilentDevicesAreClosedWhileOthersListenOn) {
    StartServer();
    auto listener = Device("listener");
    // The first argument of SendFrame is the WebSocket opcode: 1 text, 2 binary, 9 ping. A ping
    // may carry at most 125 bytes, so 126 is one too many. The garbage bytes are given a length
    // because a plain C string would end at the first zero.
    const Abuse abuses[] = {
        {"text frame", [](RawConnection& c) { c.SendFrame(1, R"({"type":"Notification"})"); }},
        {"binary frame", [](RawConnection& c) { c.SendFrame(2, "\x01\x02"); }},
        {"oversized", [](RawConnection& c) { c.SendFrame(1, std::string(5000, 'x')); }},
        {"oversized ping", [](RawConnection& c) { c.SendFrame(9, std::string(126, 'p')); }},
        {"unmasked", [](RawConnection& c) { c.SendFrame(9, "", false); }},
        {"garbage", [](RawConnection& c) { c.SendBytes(std::string("\xF1\x80\0\0\0\0", 6)); }},
        {"silent", [](RawConnection&) {}},
    };
    int n = 0;
    for (const Abuse& abuse : abuses) {
        SCOPED_TRACE(abuse.name);
        // Each case signs in under a new device name, abuser0, abuser1 and so on, so that no
        // connection is closed merely because a newer one replaced it.
        std::string abuser = "abuser" + std::to_string(n++);
        auto raw = RawConnection::AtTarget(port, Target(abuser), Client(abuser)->Token());
        ASSERT_TRUE(raw->Open());
        abuse.act(*raw);
        EXPECT_TRUE(raw->ClosedByServer());
        std::string marker = std::string("after ") + abuse.name;
        // Exactly one delivery means the closed abuser no longer counts as listening while the
        // listener still does.
        EXPECT_EQ(Send({{"title", "Velmora"}, {"message", marker}}).Json()["delivered"], 1);
        ExpectNotification(*listener, marker);
    }
    std::string metrics = HttpCall(port, "GET", "/metrics", "").body;
    for (const char* cause : {"unexpected", "oversized", "malformed", "idle"})
        EXPECT_NE(metrics.find(std::string("cause=\"") + cause + "\""), std::string::npos) << cause;
}

}  // namespace
}  // namespace Morvane::server::testing
