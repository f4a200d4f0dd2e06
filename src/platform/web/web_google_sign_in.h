#pragma once
// Google sign-in in a page: the OAuth 2.0 authorization code flow with PKCE (S256) through the
// provider's web redirect. The provider's page opens in a window of its own (a tap or click away, so
// the browser lets it open) and sends the player back to the game's own address, which hands the
// answer in its query to the game and closes; the code is traded for tokens with the browser's fetch.
// The game keeps running meanwhile. Nothing is stored: a page signs in again when it opens again.
#include <memory>
#include <string>

#include "platform/services/google_sign_in.h"

namespace engine {

struct WebGoogleSettings {
    std::string clientId;
    std::string clientSecret;  // sent when set, as the desktop's
    std::string authorizationUrl, tokenUrl, userInfoUrl;
    double signInTimeoutSeconds = 300;
    double requestTimeoutSeconds = 15;
};

class WebGoogleSignIn : public GoogleSignIn {
public:
    explicit WebGoogleSignIn(WebGoogleSettings settings);
    ~WebGoogleSignIn() override;

    void SetConfiguration(const GoogleSignInConfiguration& configuration) override;
    // Completes from the browser's event loop; a second sign-in cancels the first.
    void SignIn(Completion done) override;
    // Nothing is kept across pages: always "SignInRequired".
    void SignInSilently(Completion done) override;
    void SignOut() override;
    void Disconnect() override;

    struct Flow;

private:
    WebGoogleSettings settings_;
    GoogleSignInConfiguration configuration_;
    std::shared_ptr<Flow> flow_;  // the running one
};

}  // namespace engine
