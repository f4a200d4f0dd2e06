#pragma once
// Google sign-in on a desktop: the OAuth 2.0 authorization code flow with PKCE (S256) through the
// system browser, the answer caught by a loopback listener on 127.0.0.1. The refresh token is kept in
// a file of its own (mode 0600) for silent sign-ins; no token ever reaches the log.
//
// Every flow runs on the client's worker thread and its completion is called there. Starting a flow,
// signing out or disconnecting while one runs cancels it (its completion reports Canceled, and it
// stores no token).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/net/http_exchange.h"
#include "platform/services/browser.h"
#include "platform/services/google_sign_in.h"

namespace engine {

struct GoogleOAuthSettings {
    std::string clientId;
    std::string clientSecret;  // installed-app clients have one that Google sends along; may be empty
    std::string authorizationUrl, tokenUrl, userInfoUrl, revokeUrl;
    std::string tokenFile;              // the stored refresh token
    double signInTimeoutSeconds = 300;  // how long the browser may take before the sign-in is cancelled
    double requestTimeoutSeconds = 15;  // each request to the provider
};

class DesktopGoogleSignIn : public GoogleSignIn {
public:
    // The path of the redirect the loopback listener waits for.
    static constexpr const char* kRedirectPath = "/oauth2callback";

    DesktopGoogleSignIn(GoogleOAuthSettings settings, std::shared_ptr<Browser> browser);
    // Ends a running flow without calling its completion, and joins the worker.
    ~DesktopGoogleSignIn() override;
    DesktopGoogleSignIn(const DesktopGoogleSignIn&) = delete;
    DesktopGoogleSignIn& operator=(const DesktopGoogleSignIn&) = delete;

    void SetConfiguration(const GoogleSignInConfiguration& configuration) override;
    void SignIn(Completion done) override;
    void SignInSilently(Completion done) override;
    // Forgets the stored tokens; a flow still running ends cancelled and keeps none.
    void SignOut() override;
    // The same, and asks the provider to revoke them.
    void Disconnect() override;

    // Blocks until no flow runs, at most `limit`; whether that happened.
    bool WaitUntilIdle(std::chrono::milliseconds limit);
    bool HasStoredAccount() const;

private:
    struct Tokens;
    // Runs `job` on a fresh worker after cancelling and joining the one before.
    void Start(std::function<void()> job);
    // Ends the running flow early (it reports Canceled) and bars it from storing its token.
    void Abandon();
    void Interactive(const Completion& done);
    void Silent(const Completion& done);
    void Revoke(const std::string& token);
    // The account behind a token answer: its ID token's claims, else the userinfo endpoint.
    GoogleSignInResult Account(const Tokens& tokens);
    // A request to the provider, bounded by the settings and ended early by a cancel.
    HttpRequest Request(std::string method, std::string url, std::string body, std::string header = "") const;
    // Keeps the refresh token for silent sign-ins; an empty one forgets the stored one.
    void Store(const std::string& refreshToken);
    std::optional<std::string> StoredRefreshToken() const;
    void Forget();

    GoogleOAuthSettings settings_;
    std::shared_ptr<Browser> browser_;

    mutable std::mutex mutex_;  // guards configuration_, the token file, busy_
    GoogleSignInConfiguration configuration_;
    bool busy_ = false;
    std::condition_variable idle_;

    std::atomic<bool> abort_{false};
    std::atomic<bool> closing_{false};
    std::thread worker_;
};

}  // namespace engine
