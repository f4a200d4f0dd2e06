#pragma once
// The shell with the desktop's real Google and Facebook clients, pointed at a provider stand-in on
// loopback. The Facebook account "Ann Lee" (id 1001) approves a device login at its second poll unless a
// test scripts the polls otherwise.
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/net/desktop_facebook_client.h"
#include "platform/net/desktop_google_sign_in.h"
#include "platform/net/provider_fixture.h"
#include "shell/shell_fixture.h"
#include "shell/social_clients.h"

namespace Morvane::testing {

using Reply = engine::testing::ProviderFixture::Reply;
using engine::testing::ProviderFixture;

inline Reply Pending() {
    return ProviderFixture::Json(
        400, R"({"error":{"message":"authorization pending","code":31,"error_subcode":1349174}})");
}
inline Reply Approved(const std::string& token) {
    return ProviderFixture::Json(200,
                                 nlohmann::json{{"access_token", token}, {"expires_in", 5183944}}.dump());
}

class SocialClientsTest : public ShellTest {
protected:
    ProviderFixture provider;
    // The player types the code on another device: the browser is only shown the page.
    std::shared_ptr<engine::testing::FollowingBrowser> browser = [] {
        auto b = std::make_shared<engine::testing::FollowingBrowser>();
        b->abandons = true;
        return b;
    }();
    std::filesystem::path dataDir;
    std::mutex mutex;
    std::vector<Reply> polls = {Pending(), Approved("fb-token")};  // the last one repeats
    size_t pollsAnswered = 0;
    int codeLife = 420;
    // The Graph account behind each access token.
    std::map<std::string, Reply> accounts = {
        {"fb-token",
         ProviderFixture::Json(
             200, R"({"id":"1001","first_name":"Ann","last_name":"Lee","email":"ann@example.com"})")}};

    void SetUp() override {
        ShellTest::SetUp();
        dataDir = std::filesystem::temp_directory_path() /
                  ("velmora-social-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dataDir);
        provider.On("/device/login", [this](const ProviderFixture::Request&) {
            return ProviderFixture::Json(
                200, nlohmann::json{{"code", "device-code-1"},
                                    {"user_code", "AB12CD"},
                                    {"verification_uri", "https://www.facebook.com/device"},
                                    {"expires_in", codeLife},
                                    {"interval", 5}}
                         .dump());
        });
        provider.On("/device/login_status", [this](const ProviderFixture::Request&) {
            std::lock_guard lock(mutex);
            return polls.at(std::min(pollsAnswered++, polls.size() - 1));
        });
        provider.On("/me", [this](const ProviderFixture::Request& r) {
            std::lock_guard lock(mutex);
            auto header = r.headers.find("authorization");
            std::string token =
                header == r.headers.end() ? "" : header->second.substr(std::string("Bearer ").size());
            auto it = accounts.find(token);
            return it != accounts.end()
                       ? it->second
                       : ProviderFixture::Json(
                             400,
                             R"({"error":{"message":"Invalid OAuth access token.","type":"OAuthException","code":190}})");
        });
    }
    void TearDown() override {
        ShellTest::TearDown();
        std::filesystem::remove_all(dataDir);
    }

    // The clients as the desktop app builds them, before the app starts.
    void Configure(bool google = true, bool facebook = true) {
        config->dataDir = dataDir.string();
        if (google) {
            config->googleClientId = "client-1.apps.example";
            config->googleAuthorizationUrl = provider.Base() + "/authorize";
            config->googleTokenUrl = provider.Base() + "/token";
            config->googleUserInfoUrl = provider.Base() + "/userinfo";
            config->googleRevokeUrl = provider.Base() + "/revoke";
        }
        if (facebook) {
            config->facebookAppId = "app-1";
            config->facebookClientToken = "client-token-1";
            config->facebookGraphUrl = provider.Base() + "/";
        }
        engine.SetService<engine::Device>(device);
        InstallSocialClients(engine, *config, browser);
    }
    void OpenLogin(Stored stored = {}) {
        Launch(std::move(stored));
        ASSERT_TRUE(Reaches("Login"));
        Online();
    }
    void Online() {
        engine::WebResponse r;
        r.ok = true;
        r.status = 200;
        web->SetCannedResponse(config->internetProbeUrl, r);
    }
    engine::DesktopFacebookClient& Facebook() {
        return *static_cast<engine::DesktopFacebookClient*>(engine.GetService<engine::FacebookClient>());
    }
    // Lets the requests sent so far be answered on loopback, and the frames that take the answers up run.
    void Settle() {
        ASSERT_TRUE(Facebook().WaitUntilIdle(std::chrono::seconds(5)));
        runner.Frame(0);
        runner.Frame(0);
    }
    // From the Facebook button to the panel showing the code.
    void StartFacebookLogin() {
        Press("Login/LoginPanel/LoginWithFacebook");
        runner.Frame(0);
        Settle();
    }
    // Runs the polls, `seconds` of the clock at a time, until the login ends and its answers are in.
    void PollUntilDone(double limit = 60) {
        for (double t = 0; Facebook().LoginRunning() && t < limit; t += 5) {
            runner.Advance(5);
            Settle();
        }
        Settle();
    }
    size_t Polls() { return provider.Requests("/device/login_status").size(); }
};

}  // namespace Morvane::testing
