#pragma once
// Facebook in a page: the login dialog through the provider's web redirect (in the sign-in window, the
// access token coming back in the game's address's fragment), then Graph requests with it through the
// browser's fetch. The token lives in memory only: a page opens signed out of Facebook. Every handler
// runs in the frame loop.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/facebook_client.h"

namespace engine {

class MainThreadQueue;

struct WebFacebookSettings {
    std::string appId;
    std::string dialogUrl;  // the login dialog
    std::string graphUrl;   // ends with '/'
    double loginTimeoutSeconds = 300;
    double requestTimeoutSeconds = 15;
};

class WebFacebookClient : public FacebookClient {
public:
    WebFacebookClient(MainThreadQueue& mainThread, WebFacebookSettings settings);
    ~WebFacebookClient() override;

    void Init(std::function<void()> onInitComplete, std::function<void(bool shown)> onHideUnity) override;
    bool IsInitialized() const override { return initialized_; }
    // No app events from a page: they would need the app's client token in every visitor's hands.
    void ActivateApp() override {}
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void()> onResult) override;
    bool IsLoggedIn() const override { return !accessToken_.empty(); }
    void Api(const std::string& query, std::function<void(const FacebookGraphResult&)> onResult) override;
    void LogOut() override;

private:
    // Runs `fn` in the frame loop unless the client is gone by then.
    void ToMain(std::function<void()> fn);

    MainThreadQueue& mainThread_;
    WebFacebookSettings settings_;
    bool initialized_ = false;
    std::string accessToken_;
    int login_ = 0;  // the running login's number; a newer one or a log-out ends it
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace engine
