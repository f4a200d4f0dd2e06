#pragma once
// The push notification service client: registration with the service under an app id, the handler of a
// notification the player opens, the permission prompt, and how a notification that arrives while the
// app is on screen shows. Handlers run on the main thread.
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace engine {

struct PushNotification {
    std::string id;
    std::string title;
    std::string message;
};

// What the handler of an opened notification gets.
struct PushOpenedResult {
    PushNotification notification;
};

// How a notification that arrives while the app is on screen shows: in the system's notification area,
// or not at all.
enum class PushDisplay { Notification, None };

class PushService {
public:
    using OpenedHandler = std::function<void(const PushOpenedResult&)>;
    using PromptHandler = std::function<void(bool accepted)>;
    virtual ~PushService() = default;

    // Initialisation: begun with the app id, then handlers and settings, then ended.
    virtual void StartInit(const std::string& appId) = 0;
    virtual void HandleNotificationOpened(OpenedHandler handler) = 0;
    // Flags by name, such as whether the client prompts by itself when initialised.
    virtual void Settings(const std::map<std::string, bool>& settings) = 0;
    virtual void EndInit() = 0;

    virtual void SetInFocusDisplaying(PushDisplay display) = 0;
    // Asks the player (or remembers their answer) and tells the handler whether they accepted.
    virtual void PromptForPushNotifications(PromptHandler handler) = 0;
    // The device's session with the backend (empty once signed out): a channel that needs one opens
    // with it.
    virtual void SessionChanged(const std::string& sessionToken) { (void)sessionToken; }
};

// Notes every call, in order, for tests; the test answers the prompt.
class RecordingPushService : public PushService {
public:
    void StartInit(const std::string& id) override {
        calls.push_back("StartInit");
        appId = id;
    }
    void HandleNotificationOpened(OpenedHandler handler) override {
        calls.push_back("HandleNotificationOpened");
        opened = std::move(handler);
    }
    void Settings(const std::map<std::string, bool>& values) override {
        calls.push_back("Settings");
        settings = values;
    }
    void EndInit() override { calls.push_back("EndInit"); }
    void SetInFocusDisplaying(PushDisplay value) override {
        calls.push_back("SetInFocusDisplaying");
        display = value;
    }
    void PromptForPushNotifications(PromptHandler handler) override {
        calls.push_back("PromptForPushNotifications");
        prompt = std::move(handler);
    }

    std::vector<std::string> calls;
    std::string appId;
    std::map<std::string, bool> settings;
    PushDisplay display = PushDisplay::None;
    OpenedHandler opened;
    PromptHandler prompt;
};

}  // namespace engine
