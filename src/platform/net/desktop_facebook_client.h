#pragma once
// Facebook on a desktop: the device login flow (the player types a short code on Facebook's page in
// the browser while the app polls for the answer), then Graph requests with the access token it gives.
// Requests run on a worker thread; every handler is called in the frame loop. The access token lives in
// memory only: a run starts signed out of Facebook.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/http_exchange.h"
#include "platform/services/browser.h"
#include "platform/services/facebook_client.h"

namespace engine {

class Engine;
class GameObject;

struct FacebookSettings {
    std::string appId;
    std::string clientToken;
    std::string graphUrl;  // ends with '/'
    bool reportAppEvents = false;
    std::string anonymousId;  // names this install in app events
    double requestTimeoutSeconds = 15;
};

// What the player sees while a device login waits: the code to type and the address to type it at,
// over the game.
class DeviceLoginView {
public:
    virtual ~DeviceLoginView() = default;
    // `cancel` ends the login unfinished; `reopen` shows the address in the browser again.
    virtual void Show(const std::string& userCode, const std::string& verificationUrl,
                      std::function<void()> cancel, std::function<void()> reopen) = 0;
    virtual void Hide() = 0;
};

class DesktopFacebookClient : public FacebookClient {
public:
    // The answers of the login status endpoint that aren't final.
    static constexpr int kPendingSubcode = 1349174;
    static constexpr int kSlowDownSubcode = 1349172;
    static constexpr int kExpiredSubcode = 1349152;

    DesktopFacebookClient(Engine& engine, FacebookSettings settings, std::shared_ptr<Browser> browser,
                          std::shared_ptr<DeviceLoginView> view);
    // Drops every answer not yet delivered and joins the worker.
    ~DesktopFacebookClient() override;
    DesktopFacebookClient(const DesktopFacebookClient&) = delete;
    DesktopFacebookClient& operator=(const DesktopFacebookClient&) = delete;

    void Init(std::function<void()> onInitComplete, std::function<void(bool shown)> onHideUnity) override;
    bool IsInitialized() const override { return initialized_; }
    void ActivateApp() override;
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void()> onResult) override;
    bool IsLoggedIn() const override { return !accessToken_.empty(); }
    void Api(const std::string& query, std::function<void(const FacebookGraphResult&)> onResult) override;
    void LogOut() override;

    // Blocks until every request sent so far has been answered and its answer posted to the frame
    // loop, at most `limit`; whether that happened.
    bool WaitUntilIdle(std::chrono::milliseconds limit);
    bool LoginRunning() const { return login_ != nullptr; }

private:
    class Poller;
    friend class Poller;
    struct Job {
        HttpRequest request;
        std::function<void(HttpResponse)> done;
    };

    // Sends on the worker; `done` runs in the frame loop, unless the client is gone by then.
    void Send(HttpRequest request, std::function<void(HttpResponse)> done);
    void Work();
    std::string AppToken() const { return settings_.appId + "|" + settings_.clientToken; }
    HttpRequest Form(const std::string& path, std::vector<std::pair<std::string, std::string>> fields) const;
    // Ends the device login: the panel goes, the game shows again, the login handler runs.
    void EndLogin(const std::string& accessToken);

    Engine& engine_;
    FacebookSettings settings_;
    std::shared_ptr<Browser> browser_;
    std::shared_ptr<DeviceLoginView> view_;
    bool initialized_ = false;
    std::function<void(bool)> onHide_;
    std::string accessToken_;
    GameObject* login_ = nullptr;  // the running device login's poller
    std::function<void()> onLogin_;

    std::shared_ptr<std::atomic<bool>> alive_;
    std::mutex mutex_;  // guards jobs_, inFlight_, stopping_
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    bool inFlight_ = false;
    bool stopping_ = false;
    std::atomic<bool> abort_{false};
    std::thread worker_;
};

}  // namespace engine
