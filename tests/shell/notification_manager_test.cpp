/*
 * Checks push notifications at two levels. With a recording service under the app, the tests
 * compare the exact calls made at launch and show that answers and opened notifications leave the
 * screen and the stored values alone. With the desktop client, the fixture starts a loopback
 * server, signs the device in over HTTP and hands the session token to the client; an allowed
 * prompt then opens the channel, and a message posted as the operator arrives at a recording
 * notifier. The player's answer lives in a file under the server's directory, which is how it
 * passes from one client to the next.
 */
#include "shell/notification_manager.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "loopback_server.h"
#include "platform/core/bounded_file.h"
#include "platform/net/desktop_push_client.h"
#include "platform/services/notifier.h"
#include "platform/services/push_prompt.h"
#include "platform/services/push_service.h"
#include "shell/shell_fixture.h"

namespace Morvane::testing {
namespace {

constexpr const char* kApp = "velmora-test";

class NotificationManagerTest : public ShellTest {
protected:
    std::shared_ptr<engine::RecordingPushService> push = std::make_shared<engine::RecordingPushService>();

    // The service has to be in place before Launch, because the calls under test are made while
    // the app starts.
    void SetUp() override {
        ShellTest::SetUp();
        config->pushAppId = kApp;
        engine.SetService<engine::PushService>(push);
    }
};

TEST_F(NotificationManagerTest, InitialisesTheClientInOrderThenAsksOnceARun) {
    Launch(ReturningGuest());
    const std::vector<std::string> order = {
        "StartInit", "HandleNotificationOpened", "Settings",
        "EndInit",   "SetInFocusDisplaying",     "PromptForPushNotifications"};
    // The list is compared as a whole, so a repeated, extra or reordered call fails just as a
    // missing one does.
    EXPECT_EQ(push->calls, order);
    EXPECT_EQ(push->appId, kApp);
    EXPECT_EQ(push->settings, (std::map<std::string, bool>{{"kOSSettingsAutoPrompt", false},
                                                           {"kOSSettingsInAppLaunchURL", false}}));
    EXPECT_EQ(push->display, engine::PushDisplay::Notification);
    // The manager rides on the persistent holder: the scenes that follow do not start it again.
    ASSERT_TRUE(Reaches("Home"));
    Press("Home/Header/OpenSettings");
    EXPECT_EQ(push->calls, order);
}

TEST_F(NotificationManagerTest, ARefusalOrAnOpenedNotificationChangesNoScreenAndNoState) {
    struct Case {
        const char* name;
        // Calls a handler that the app gave the service, as a real push service would on the
        // player's answer or tap.
        std::function<void(engine::RecordingPushService&)> act;
    } cases[] = {
        {"permission refused", [](engine::RecordingPushService& p) { p.prompt(false); }},
        {"permission allowed", [](engine::RecordingPushService& p) { p.prompt(true); }},
        {"notification opened",
         [](engine::RecordingPushService& p) {
             p.opened({{"n1", "Velmora", "Your daily bonus is waiting"}});
         }},
    };
    // Has to come before the loop, since the handlers are handed over during the launch.
    LaunchHome();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken afresh for each case, so a change is pinned to the case that made it.
        const Stored before = prefs->Committed();
        const uint64_t shape = engine.structureVersion;
        c.act(*push);
        runner.Advance(1);
        EXPECT_EQ(engine.sceneName(), "Home");
        EXPECT_EQ(engine.structureVersion, shape) << "something was shown, hidden or made";
        EXPECT_EQ(prefs->Committed(), before);
        EXPECT_EQ(Message(), "");
    }
    // And the player goes on as ever.
    Press("Home/Header/OpenSettings");
    EXPECT_TRUE(Shown("Home/settings"));
}

// The real desktop client against a real server on loopback; the notifier records what it is handed.
class DesktopPushTest : public ShellTest {
protected:
    // Named after the running test. GoogleTest has already set the current test when it constructs
    // the fixture, so the lookup works in a member initialiser.
    server::testing::LoopbackServer server{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::shared_ptr<engine::RecordingNotifier> notifier = std::make_shared<engine::RecordingNotifier>();
    std::shared_ptr<engine::DesktopPushClient> client;
    // Given to the server and used as the default in Send, so a plain Send is an authorised one.
    static constexpr const char* kToken = "operator-token-for-tests";

    void SetUp() override {
        ShellTest::SetUp();
        std::filesystem::create_directories(server.dir / "data");
        // The server's settings are filled in before Start, while its address is read after it,
        // once the server has a port.
        server.config.pushAppId = kApp;
        server.config.pushToken = kToken;
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        config->pushAppId = kApp;
        config->pushServerUrl = server.Url();
    }

    void TearDown() override {
        // Gives up the fixture's own reference; the engine was handed another in InstallClient.
        // The base teardown comes last because the rest was built on top of it.
        client.reset();
        server.Stop();
        ShellTest::TearDown();
    }

    // The desktop client as the app installs it, asking through the in-window prompt.
    void InstallClient(double firstRetrySeconds = 1) {
        // The data directory outlives the client, so a second InstallClient in the same test finds
        // the answer that the first one kept.
        engine::DesktopPushOptions options{config->pushServerUrl, (server.dir / "data").string(), {}};
        options.channel.firstRetrySeconds = firstRetrySeconds;
        client = std::make_shared<engine::DesktopPushClient>(
            engine.mainThread, device, notifier,
            [this](std::function<void(bool)> answer) {
                engine::ShowPushPrompt(engine, "Velmora", std::move(answer));
            },
            options);
        engine.SetService<engine::PushService>(client);
        // The channel listens as the device's session, which the backend client hands over.
        std::string answer;
        // A test that installs a second client signs the same device in again, and that must
        // answer 200 too.
        nlohmann::json signIn = {
            {"gameId", "velmora"},
            {"connection", "public"},
            {"authentication",
             {{"register", "true"}, {"username", device->UniqueIdentifier()}, {"password", "Vlm0ra24"}}}};
        ASSERT_EQ(Post("/auth", signIn.dump(), "", &answer), 200) << answer;
        // A reply without a sessionToken gives an empty string here instead of an exception.
        client->SessionChanged(nlohmann::json::parse(answer).value("sessionToken", ""));
    }

    // The channel is null until the player has allowed notifications, so that is checked before
    // asking whether it is connected.
    bool Listening() const { return client->channel() && client->channel()->Connected(); }

    // The operator's send, as curl would make it; the HTTP status.
    long Send(const std::string& message, const std::string& token = kToken) {
        return Post("/push/send", nlohmann::json{{"title", "Velmora"}, {"message", message}}.dump(), token);
    }

    // A POST to the server; the HTTP status, and the answer in `answer` when given.
    long Post(const std::string& path, const std::string& body, const std::string& token,
              std::string* answer = nullptr) {
        CURL* curl = curl_easy_init();
        std::string url = server.Url() + path;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
        // curl_slist_append returns the head of the list, so its result has to be kept. An empty
        // token sends no Authorization header at all, which is how the no-token case is made.
        if (!token.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // Turns the request into a POST. curl keeps this pointer without copying, so the body must
        // live until the transfer is done, which it does as the caller's argument.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // The call blocks the test thread and no frame runs meanwhile, so the limit keeps a silent
        // server from hanging the test.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
        std::string ignored;
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, answer ? answer : &ignored);
        // The unary plus turns the lambda into a plain function pointer, which a variadic call
        // such as curl_easy_setopt needs. The callback has to return the full byte count, or curl
        // treats the write as failed and stops the transfer.
        curl_easy_setopt(
            curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
                static_cast<std::string*>(out)->append(data, size * count);
                return size * count;
            });
        // Stays 0 when the transfer itself fails, which can't be mistaken for an HTTP status.
        long status = 0;
        if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return status;
    }

    std::string KeptAnswer() const {
        auto text = engine::ReadRegularFile(
            (server.dir / "data" / engine::DesktopPushClient::kAnswerFile).string(), 64);
        return text ? *text : "<none>";
    }
};

TEST_F(DesktopPushTest, APlayerWhoRefusesIsNeverConnectedAndUsesTheWholeApp) {
    InstallClient();
    Launch(ReturningGuest());
    ASSERT_TRUE(Shown("PushPrompt"));
    // The prompt outlives the splash screen, which goes home under it.
    ASSERT_TRUE(Reaches("Home"));
    ASSERT_TRUE(Shown("PushPrompt/Dialog/NotNow"));
    Press("PushPrompt/Dialog/NotNow");
    runner.Frame(0);
    EXPECT_FALSE(Shown("PushPrompt"));
    EXPECT_EQ(KeptAnswer(), "refused\n");
    EXPECT_EQ(client->channel(), nullptr);
    // The server answers 200 even with nobody listening, so the status says nothing about
    // delivery; the empty notifier list does.
    EXPECT_EQ(Send("Nobody listens"), 200);
    runner.Advance(1);
    EXPECT_TRUE(notifier->shown.empty());
    Press("Home/Header/OpenSettings");
    EXPECT_TRUE(Shown("Home/settings"));

    // The next run keeps the answer: no question, no connection.
    client.reset();
    InstallClient();
    // The app isn't launched a second time, so the test makes the start-up calls itself, with the
    // prompt last.
    client->StartInit(kApp);
    client->EndInit();
    // Starts as true so that the false expected below can come from nowhere but the callback,
    // called with the kept refusal.
    bool answered = true;
    client->PromptForPushNotifications([&](bool accepted) { answered = accepted; });
    EXPECT_FALSE(answered);
    EXPECT_EQ(engine.FindAll("PushPrompt").size(), 0u);
    EXPECT_EQ(client->channel(), nullptr);
}

TEST_F(DesktopPushTest, TheOperatorsNotificationReachesTheNotificationServiceOfAnAllowingPlayer) {
    InstallClient();
    LaunchHome();
    Press("PushPrompt/Dialog/Allow");
    EXPECT_EQ(KeptAnswer(), "allowed\n");
    // The connection runs over a real socket and takes an unknown time, so the test polls instead
    // of counting frames.
    ASSERT_TRUE(Until([&] { return Listening(); }));
    EXPECT_EQ(Send("Refused: no token", ""), 401);
    EXPECT_EQ(Send("Refused: wrong token", "guess"), 401);
    EXPECT_EQ(Send("Your daily bonus is waiting"), 200);
    ASSERT_TRUE(Until([&] { return !notifier->shown.empty(); }));
    // Exactly one: the two sends refused with 401 must not have been delivered.
    ASSERT_EQ(notifier->shown.size(), 1u);
    EXPECT_EQ(notifier->shown[0].title, "Velmora");
    EXPECT_EQ(notifier->shown[0].message, "Your daily bonus is waiting");
    EXPECT_EQ(engine.sceneName(), "Home");

    // Without a notification service the notification goes to the log.
    notifier->available = false;
    EXPECT_EQ(Send("Logged instead"), 200);
    // The notifier records the message even while unavailable, so the count reaches 2, and the log
    // line is what shows the fallback.
    ASSERT_TRUE(Until([&] { return notifier->shown.size() == 2; }));
    EXPECT_TRUE(LogHas("Notification: Velmora: Logged instead"));
}

TEST_F(DesktopPushTest, AnAllowingPlayerListensFromTheStartOfTheNextRunAndAfterTheServerComesBack) {
    // Written before the client is made, so the client finds it as the answer of an earlier run.
    engine::ReplaceFile((server.dir / "data" / engine::DesktopPushClient::kAnswerFile).string(), "allowed\n");
    // Retrying after 0.05 s instead of the default 1 s keeps the reconnection below quick.
    InstallClient(0.05);
    LaunchHome();
    EXPECT_FALSE(Shown("PushPrompt"));
    ASSERT_TRUE(Until([&] { return Listening(); }));

    // The server goes away and comes back on the same port: the client finds it again by itself.
    server.config.port = server.port();
    server.Stop();
    // The loss has to be noticed first; otherwise the later wait could pass on the old connection.
    ASSERT_TRUE(Until([&] { return !Listening(); }));
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    ASSERT_TRUE(Until([&] { return Listening(); }));
    // The first connection and at least one more. The exact number depends on timing, so it isn't
    // fixed.
    EXPECT_GE(client->channel()->Connections(), 2);
    EXPECT_EQ(Send("Back again"), 200);
    ASSERT_TRUE(Until([&] { return !notifier->shown.empty(); }));
    EXPECT_EQ(notifier->shown[0].message, "Back again");
}

TEST_F(DesktopPushTest, WithoutAServerAddressNobodyIsAskedAndNothingIsKept) {
    // Cleared before InstallClient, which copies the address into the client's options. The
    // sign-in still works because Post takes its address from the server.
    config->pushServerUrl.clear();
    InstallClient();
    LaunchHome();
    EXPECT_EQ(engine.FindAll("PushPrompt").size(), 0u);
    EXPECT_EQ(KeptAnswer(), "<none>");
    EXPECT_EQ(client->channel(), nullptr);
    EXPECT_TRUE(LogHas("Push notifications are off"));
}

}  // namespace
}  // namespace Morvane::testing
