/*
 * Runs DesktopGoogleSignIn against a provider served by the fixture, with a fake browser that
 * follows the redirects. A browser sign-in goes to /authorize, back to the client's own listener
 * with a code, and on to /token, with /userinfo as the fallback for a missing name; a silent one
 * starts from the token file. The handlers share the challenge and the refusal switches with the
 * tests under one mutex. Tests arrange those members first, run a flow until the client is idle,
 * then check the result, the requests the provider recorded and the file left on disk.
 */
#include "platform/net/desktop_google_sign_in.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "platform/core/log.h"
#include "platform/net/provider_fixture.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using testing::FollowingBrowser;
using testing::ProviderFixture;
using End = GoogleSignInResult::End;

// Base64 with the URL-safe alphabet and no padding, the form used for both token parts and code
// challenges.
std::string Base64Url(const std::string& bytes) {
    // The length libsodium gives includes the closing zero byte: 32 bytes need 43 characters and
    // so 44 places.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // Cuts the string at that zero byte. Kept in, it would make comparisons with the challenge
    // fail and end up inside the token.
    out.resize(out.find('\0'));
    return out;
}

// Works out the challenge that belongs to a verifier, so the provider can check that whoever
// trades the code is the one who asked for it.
std::string S256(const std::string& verifier) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    return Base64Url(std::string(reinterpret_cast<char*>(digest), sizeof digest));
}

// An ID token with these claims (the client reads claims only; the signature part is a stand-in).
std::string IdToken(const nlohmann::json& claims) {
    return Base64Url(R"({"alg":"RS256"})") + "." + Base64Url(claims.dump()) + ".c2ln";
}

// A provider that signs "Ann Lee" in: it hands out a code for the challenge it was shown and trades it
// for tokens only against the matching verifier, as Google does.
class GoogleSignInTest : public ::testing::Test {
public:  // the cases' arrangements reach in
    // Each test gets its own provider, and with it an empty record of requests, so the counts
    // checked below start from zero.
    ProviderFixture provider;
    std::shared_ptr<FollowingBrowser> browser = std::make_shared<FollowingBrowser>();
    std::filesystem::path dir;
    std::string tokenFile;
    std::mutex mutex;
    std::string challenge;
    // What /authorize redirects with, after `state` is appended: a code, or an error.
    std::string redirectWith = "code=the-code";
    nlohmann::json claims = {{"name", "Ann Lee"}, {"picture", "https://pictures.example/ann.png"}};
    // Sent only while refuseTokens is true, so a refusal left over from an earlier case does no
    // harm once the switch is off.
    ProviderFixture::Reply tokenRefusal = ProviderFixture::Json(400, R"({"error":"invalid_grant"})");
    bool refuseTokens = false;

    void SetUp() override {
        // sodium_init returns 1 when the library is already set up, as it is for later tests in
        // the same process, so only a negative value is a failure.
        ASSERT_GE(sodium_init(), 0);
        // The log capture is shared by the process, and LogMentions should find only what this
        // test wrote.
        Log::ClearCaptured();
        // The process id and the test's name keep runs at the same time apart. A parameterised
        // test has a slash in its name, which makes a nested path, so the directory is made with
        // create_directories.
        dir = std::filesystem::temp_directory_path() /
              ("velmora-google-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        tokenFile = (dir / "google_sign_in.json").string();
        provider.On("/authorize", [this](const ProviderFixture::Request& r) {
            auto q = r.Form();
            {
                std::lock_guard lock(mutex);
                // Kept for /token, which comes as a separate request later. A new sign-in
                // overwrites it, so only the latest challenge can be met.
                challenge = q["code_challenge"];
            }
            return ProviderFixture::Reply{
                302, "", {"Location: " + q["redirect_uri"] + "?" + redirectWith + "&state=" + q["state"]}};
        });
        provider.On("/token", [this](const ProviderFixture::Request& r) {
            auto f = r.Form();
            std::lock_guard lock(mutex);
            if (refuseTokens) return tokenRefusal;
            // The code alone is not enough: the verifier sent now must hash to the challenge seen
            // at /authorize. Any mismatch falls through to the invalid_grant answer at the end.
            if (f["grant_type"] == "authorization_code" && f["code"] == "the-code" &&
                S256(f["code_verifier"]) == challenge)
                return ProviderFixture::Json(200, nlohmann::json{{"access_token", "at-1"},
                                                                 {"refresh_token", "rt-1"},
                                                                 {"id_token", IdToken(claims)}}
                                                      .dump());
            // This answer has no refresh_token on purpose, so the client has to go on using the
            // one it has.
            if (f["grant_type"] == "refresh_token" && f["refresh_token"] == "rt-1")
                return ProviderFixture::Json(
                    200, nlohmann::json{{"access_token", "at-2"}, {"id_token", IdToken(claims)}}.dump());
            return ProviderFixture::Json(400,
                                         R"({"error":"invalid_grant","error_description":"Bad Request"})");
        });
        provider.On("/userinfo", [](const ProviderFixture::Request& r) {
            // Accepts at-1 and at-2 alike and turns down a request with no token. The name it
            // returns differs from the one in the ID token, so a test can tell which of the two
            // the client used.
            if (r.headers.count("authorization") == 0 ||
                r.headers.at("authorization").find("Bearer at-") != 0)
                return ProviderFixture::Json(401, R"({"error":"invalid_token"})");
            return ProviderFixture::Json(200,
                                         R"({"name":"Bo Park","picture":"https://pictures.example/bo.png"})");
        });
        provider.On("/revoke",
                    [](const ProviderFixture::Request&) { return ProviderFixture::Json(200, "{}"); });
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Points each address at the fixture's provider. Tests change the returned copy before they
    // build a client from it.
    GoogleOAuthSettings Settings(double timeout = 10) const {
        GoogleOAuthSettings s;
        s.clientId = "client-1.apps.example";
        s.authorizationUrl = provider.Base() + "/authorize";
        s.tokenUrl = provider.Base() + "/token";
        s.userInfoUrl = provider.Base() + "/userinfo";
        s.revokeUrl = provider.Base() + "/revoke";
        s.tokenFile = tokenFile;
        s.signInTimeoutSeconds = timeout;
        return s;
    }

    // What a completion left behind. The count shows whether it ran exactly once, which the result
    // alone could not.
    struct Ended {
        GoogleSignInResult result;
        std::thread::id thread;
        int calls = 0;
    };
    // Runs one flow to its end; the completion's result and the thread it ran on.
    Ended Run(DesktopGoogleSignIn& client, bool silently = false) {
        // Shared with the completion, so a call that comes after the wait has timed out still
        // writes to live memory.
        auto ended = std::make_shared<Ended>();
        GoogleSignInConfiguration configuration{"web-1", true, true, false};
        client.SetConfiguration(configuration);
        auto done = [ended](const GoogleSignInResult& r) {
            ended->result = r;
            ended->thread = std::this_thread::get_id();
            ++ended->calls;
        };
        silently ? client.SignInSilently(done) : client.SignIn(done);
        // Not an ASSERT, because those return without a value and this method has to return one.
        // The result is copied only after the wait, when the worker has finished with it.
        EXPECT_TRUE(client.WaitUntilIdle(10s));
        return *ended;
    }
    // Writes the file a past sign-in would have left, which lets a test start from a stored
    // account without going through the browser.
    void StoreRefreshToken(const std::string& token) {
        std::ofstream(tokenFile) << nlohmann::json{{"refresh_token", token}}.dump();
    }
    bool LogMentions(const std::string& piece) const {
        for (const auto& line : Log::Captured())
            if (line.find(piece) != std::string::npos) return true;
        return false;
    }
};

TEST_F(GoogleSignInTest, TheBrowserFlowCompletesOnAWorkerAndKeepsTheRefreshTokenPrivately) {
    DesktopGoogleSignIn client(Settings(), browser);
    Ended ended = Run(client);
    ASSERT_EQ(ended.result.end, End::Completed) << ended.result.exceptionText;
    EXPECT_EQ(ended.calls, 1);
    // Code in a completion therefore can't assume it is on the thread that called SignIn.
    EXPECT_NE(ended.thread, std::this_thread::get_id()) << "the completion runs on the client's worker";
    EXPECT_EQ(ended.result.displayName, "Ann Lee");
    EXPECT_EQ(ended.result.imageUrl, "https://pictures.example/ann.png");

    // What the browser was sent to.
    ASSERT_EQ(browser->Opened().size(), 1u);
    auto asked = provider.Requests("/authorize").at(0).Form();
    EXPECT_EQ(asked["response_type"], "code");
    EXPECT_EQ(asked["client_id"], "client-1.apps.example");
    EXPECT_EQ(asked["prompt"], "select_account");
    EXPECT_EQ(asked["code_challenge_method"], "S256");
    EXPECT_EQ(asked["state"].size(), 43u) << "256 random bits";
    // Both values are 43 characters long, so the length check would not notice one being used for
    // the other.
    EXPECT_NE(asked["state"], asked["code_challenge"]);
    EXPECT_NE(asked["scope"].find("openid"), std::string::npos);
    EXPECT_NE(asked["scope"].find("email"), std::string::npos);
    // The port may be any that doesn't start with a zero, which rules out port 0, while the host
    // and path are fixed.
    EXPECT_TRUE(std::regex_match(asked["redirect_uri"],
                                 std::regex(R"(http://127\.0\.0\.1:[1-9][0-9]*/oauth2callback)")))
        << asked["redirect_uri"];
    EXPECT_NE(browser->LastPage().find("signed in"), std::string::npos) << browser->LastPage();

    // The token exchange proved the verifier; the ID token's claims sufficed, so userinfo wasn't asked.
    auto traded = provider.Requests("/token").at(0).Form();
    // The provider is told the same redirect address twice, and in OAuth the two must match for
    // the code to be traded.
    EXPECT_EQ(traded["redirect_uri"], asked["redirect_uri"]);
    EXPECT_TRUE(provider.Requests("/userinfo").empty());

    struct stat info {};
    ASSERT_EQ(::stat(tokenFile.c_str(), &info), 0);
    // Only the permission bits are compared: the owner may read and write, and nobody else has
    // access, since the file holds a lasting token.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(client.HasStoredAccount());
    // The refresh token, the access token and the code would each be of use to a reader of the
    // log, so none may appear there, even in a successful run.
    for (const char* secret : {"rt-1", "at-1", "the-code"}) EXPECT_FALSE(LogMentions(secret)) << secret;
}

TEST_F(GoogleSignInTest, AnIdTokenWithoutANameSendsTheClientToUserinfo) {
    // The token is still well formed but has neither name nor picture, so the client must ask
    // elsewhere for both.
    claims = {{"sub", "123"}};
    DesktopGoogleSignIn client(Settings(), browser);
    Ended ended = Run(client);
    ASSERT_EQ(ended.result.end, End::Completed) << ended.result.exceptionText;
    EXPECT_EQ(ended.result.displayName, "Bo Park");
    EXPECT_EQ(ended.result.imageUrl, "https://pictures.example/bo.png");
    ASSERT_EQ(provider.Requests("/userinfo").size(), 1u);
    // The request has to carry the access token from the trade just made, not the refresh token.
    EXPECT_EQ(provider.Requests("/userinfo")[0].headers.at("authorization"), "Bearer at-1");
}

TEST_F(GoogleSignInTest, ARefusedConsentOrAnAbandonedBrowserIsCancelledAndStoresNothing) {
    struct Case {
        const char* name;
        const char* redirect;
        bool abandons;
    };
    // The first browser comes back with a refusal; the second never comes back, so the 0.3 seconds
    // given below have to run out. Its redirect text is never used.
    for (const Case c : {Case{"access_denied", "error=access_denied", false}, Case{"time-out", "", true}}) {
        SCOPED_TRACE(c.name);
        redirectWith = c.redirect;
        auto tab = std::make_shared<FollowingBrowser>();
        tab->abandons = c.abandons;
        DesktopGoogleSignIn client(Settings(0.3), tab);
        Ended ended = Run(client);
        EXPECT_EQ(ended.result.end, End::Canceled);
        EXPECT_EQ(ended.calls, 1);
        // The provider's record runs on through both cases, so this also shows that the earlier
        // one traded nothing.
        EXPECT_TRUE(provider.Requests("/token").empty());
        EXPECT_FALSE(std::filesystem::exists(tokenFile));
    }
}

TEST_F(GoogleSignInTest, AProviderThatFailsEndsFaultedWithAStatusNameAndMessage) {
    // arrange gets the fixture and the settings, because some failures come from the provider or
    // the browser and others from the settings. A null message means the wording is open, but it
    // must not be empty.
    struct Case {
        const char* name;
        std::function<void(GoogleSignInTest&, GoogleOAuthSettings&)> arrange;
        const char* status;
        const char* message;
    };
    const Case cases[] = {
        {"client refused",
         [](GoogleSignInTest& t, GoogleOAuthSettings&) {
             t.refuseTokens = true;
             t.tokenRefusal = ProviderFixture::Json(
                 401, R"({"error":"invalid_client","error_description":"The OAuth client was not found."})");
         },
         "DeveloperError", "The OAuth client was not found."},
        {"server error",
         [](GoogleSignInTest& t, GoogleOAuthSettings&) {
             t.refuseTokens = true;
             // The body isn't JSON, so there is no description to pass on and the message is made
             // from the status.
             t.tokenRefusal = {500, "oops", {}};
         },
         "InternalError", "HTTP status 500"},
        {"provider unreachable",
         [](GoogleSignInTest&, GoogleOAuthSettings& s) { s.tokenUrl = "http://127.0.0.1:1/token"; },
         "NetworkError", nullptr},
        {"other error on the redirect",
         [](GoogleSignInTest& t, GoogleOAuthSettings&) { t.redirectWith = "error=server_error"; },
         "InternalError", "server_error"},
        {"no client id", [](GoogleSignInTest&, GoogleOAuthSettings& s) { s.clientId.clear(); },
         "DeveloperError", nullptr},
        {"token address in the clear",
         [](GoogleSignInTest&, GoogleOAuthSettings& s) { s.tokenUrl = "http://oauth.example/token"; },
         "DeveloperError", nullptr},
        {"no browser", [](GoogleSignInTest& t, GoogleOAuthSettings&) { t.browser->opens = false; },
         "InternalError", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case arranged, since the fixture lives through the whole loop.
        // The settings are made afresh for the same reason.
        refuseTokens = false;
        redirectWith = "code=the-code";
        browser->opens = true;
        GoogleOAuthSettings settings = Settings();
        // Has to come before the client is built, because the client is given the settings in its
        // constructor.
        c.arrange(*this, settings);
        DesktopGoogleSignIn client(settings, browser);
        Ended ended = Run(client);
        ASSERT_EQ(ended.result.end, End::Faulted);
        ASSERT_EQ(ended.result.errors.size(), 1u);
        EXPECT_EQ(ended.result.errors[0].statusName, c.status);
        if (c.message) {
            EXPECT_EQ(ended.result.errors[0].message, c.message);
        }
        EXPECT_FALSE(ended.result.errors[0].message.empty());
        EXPECT_FALSE(std::filesystem::exists(tokenFile));
    }
}

TEST_F(GoogleSignInTest, TheListenerTakesOnlyItsPathWithTheRightState) {
    // Before the real redirect, something else knocks: another path, and our path with a forged state.
    std::vector<long> strangers;
    // Replaces the fixture's handler. It runs while the client is waiting for its redirect, which
    // is the moment when a stranger could reach the listener.
    provider.On("/authorize", [this, &strangers](const ProviderFixture::Request& r) {
        auto q = r.Form();
        {
            std::lock_guard lock(mutex);
            challenge = q["code_challenge"];
        }
        // Drops everything from the last slash on, which leaves the scheme, host and port to hang
        // another path on.
        std::string port = q["redirect_uri"].substr(0, q["redirect_uri"].rfind('/'));
        for (std::string url : {port + "/favicon.ico", q["redirect_uri"] + "?code=forged&state=guess"}) {
            HttpRequest knock;
            knock.url = url;
            strangers.push_back(HttpExchange(knock).status);
        }
        return ProviderFixture::Reply{
            302, "", {"Location: " + q["redirect_uri"] + "?code=the-code&state=" + q["state"]}};
    });
    DesktopGoogleSignIn client(Settings(), browser);
    Ended ended = Run(client);
    EXPECT_EQ(ended.result.end, End::Completed) << ended.result.exceptionText;
    // The wrong path gets 404 and the wrong state 400. That the sign-in still completed shows that
    // neither knock closed the listener or ended the flow.
    EXPECT_EQ(strangers, (std::vector<long>{404, 400}));
    ASSERT_EQ(provider.Requests("/token").size(), 1u);
    EXPECT_EQ(provider.Requests("/token")[0].Form()["code"], "the-code")
        << "the forged code was never traded";
}

TEST_F(GoogleSignInTest, SilentSignInUsesTheStoredTokenAndNeedsOne) {
    DesktopGoogleSignIn client(Settings(), browser);
    // No token file exists yet, so the answer must come without the browser and without a request.
    Ended none = Run(client, true);
    ASSERT_EQ(none.result.end, End::Faulted);
    EXPECT_EQ(none.result.errors.at(0).statusName, "SignInRequired");
    EXPECT_TRUE(provider.Requests("/token").empty()) << "nothing to refresh, nothing asked";

    // The file is written after the client was built, and the same client must pick it up, so the
    // token has to be read at the time of the sign-in.
    StoreRefreshToken("rt-1");
    Ended silent = Run(client, true);
    ASSERT_EQ(silent.result.end, End::Completed) << silent.result.exceptionText;
    EXPECT_EQ(silent.result.displayName, "Ann Lee");
    EXPECT_TRUE(browser->Opened().empty()) << "no browser for a silent sign-in";
    // This is the first request to /token, since the attempt without a file sent none.
    auto refresh = provider.Requests("/token").at(0).Form();
    EXPECT_EQ(refresh["grant_type"], "refresh_token");
    EXPECT_EQ(refresh["refresh_token"], "rt-1");
    EXPECT_TRUE(client.HasStoredAccount()) << "an answer without a new refresh token keeps the old one";

    // The provider doesn't know this token and answers with invalid_grant, which must lead to a
    // new sign-in being asked for and not to a general error.
    StoreRefreshToken("rt-revoked");
    Ended revoked = Run(client, true);
    ASSERT_EQ(revoked.result.end, End::Faulted);
    EXPECT_EQ(revoked.result.errors.at(0).statusName, "SignInRequired");
    EXPECT_FALSE(client.HasStoredAccount()) << "a token the provider refuses is forgotten";
}

TEST_F(GoogleSignInTest, SignOutForgetsAndDisconnectRevokes) {
    DesktopGoogleSignIn client(Settings(), browser);
    StoreRefreshToken("rt-1");
    client.SignOut();
    // Checked straight after the call, with no wait: the file has to be gone by the time SignOut
    // returns, and likewise for Disconnect below.
    EXPECT_FALSE(std::filesystem::exists(tokenFile));
    EXPECT_TRUE(provider.Requests("/revoke").empty());

    StoreRefreshToken("rt-1");
    client.Disconnect();
    EXPECT_FALSE(std::filesystem::exists(tokenFile));
    // Disconnect may return before the provider has been told, so the request can only be counted
    // once the worker is idle.
    ASSERT_TRUE(client.WaitUntilIdle(10s));
    ASSERT_EQ(provider.Requests("/revoke").size(), 1u);
    EXPECT_EQ(provider.Requests("/revoke")[0].Form()["token"], "rt-1");
}

// The player signs out (or disconnects) while the browser's answer is being traded for tokens: that sign-in
// ends cancelled and nothing of it is kept for next time.
class AbandonedGoogleSignIn : public GoogleSignInTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AbandonedGoogleSignIn, EndsCancelledAndKeepsNoToken) {
    // These locals are declared before the client and are used by the handler on the provider's
    // thread. The three flags go in order: asked when the trade arrives, released once the player
    // has left, answered when the reply is ready.
    std::condition_variable changed;
    bool asked = false, released = false, answered = false;
    provider.On("/token", [&](const ProviderFixture::Request&) {
        std::unique_lock lock(mutex);
        asked = true;
        changed.notify_all();
        // Holds the reply back until the player has left. Waiting lets go of the mutex, so the
        // test can set the flag, and the limit of five seconds keeps a failed test from hanging.
        changed.wait_for(lock, 5s, [&] { return released; });
        // A full and valid answer, refresh token included, so there is something the client could
        // wrongly store after the player has signed out.
        auto reply = ProviderFixture::Json(
            200,
            nlohmann::json{{"access_token", "at-1"}, {"refresh_token", "rt-1"}, {"id_token", IdToken(claims)}}
                .dump());
        answered = true;
        changed.notify_all();
        return reply;
    });
    DesktopGoogleSignIn client(Settings(), browser);
    auto ended = std::make_shared<Ended>();
    client.SignIn([ended](const GoogleSignInResult& r) {
        ended->result = r;
        ++ended->calls;
    });
    {
        std::unique_lock lock(mutex);
        // The player must leave only after the trade has begun; any earlier and this would test a
        // cancelled browser wait instead.
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return asked; })) << "the browser's answer came back";
    }
    // The parameter is a plain char pointer, so it is turned into a string to compare the text and
    // not the addresses.
    std::string(GetParam()) == "SignOut" ? client.SignOut() : client.Disconnect();
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(client.WaitUntilIdle(10s));
    EXPECT_EQ(ended->calls, 1);
    EXPECT_EQ(ended->result.end, End::Canceled);
    EXPECT_FALSE(std::filesystem::exists(tokenFile));
    // The provider's thread is done with this case's locals and claims before they go.
    std::unique_lock lock(mutex);
    // The handler keeps the mutex until it returns, so when this wait sees the flag and gets the
    // lock back, the handler is done with the locals it refers to.
    EXPECT_TRUE(changed.wait_for(lock, 5s, [&] { return answered; }));
}

INSTANTIATE_TEST_SUITE_P(Ways, AbandonedGoogleSignIn, ::testing::Values("SignOut", "Disconnect"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(GoogleSignInTest, ASecondSignInCancelsTheFirstAndAnEndingClientCallsNobody) {
    browser->abandons = true;
    auto first = std::make_shared<Ended>();
    auto second = std::make_shared<int>(0);
    {
        // A minute is far longer than the test should take, so a time-out can't be what ends
        // either sign-in.
        DesktopGoogleSignIn client(Settings(60), browser);
        client.SignIn([first](const GoogleSignInResult& r) {
            first->result = r;
            ++first->calls;
        });
        client.SignIn([second](const GoogleSignInResult&) { ++*second; });
        // Checked without waiting: the first completion must have run by the time the second
        // SignIn returns.
        EXPECT_EQ(first->calls, 1);
        EXPECT_EQ(first->result.end, End::Canceled);
        // The client goes away while the second waits for a browser that never comes back.
    }
    EXPECT_EQ(first->calls, 1);
    // Leaving the scope destroyed the client with a sign-in still open. Its completion must be
    // dropped, not called as cancelled, because whatever it refers to may be gone by then.
    EXPECT_EQ(*second, 0);
}

}  // namespace
}  // namespace engine
