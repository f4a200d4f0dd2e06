#pragma once
// The push client of the desktop build: registers with our server's push channel under the app id and
// the device's identifier, once the player has allowed notifications, and shows each notification that
// arrives through the desktop's notification service (logged when none runs). The player's answer is
// kept in the data folder, so they are asked once; a player who said no is never connected.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/net/push_channel.h"
#include "platform/services/push_service.h"

namespace engine {

class Device;
class MainThreadQueue;
class Notifier;

struct DesktopPushOptions {
    std::string serverUrl;  // the room server's address; empty: no push
    std::string dataDir;    // where the player's answer is kept
    PushChannelOptions channel;
};

class DesktopPushClient : public PushService {
public:
    // Asks the player, and calls its argument once with the answer.
    using AskPlayer = std::function<void(std::function<void(bool allowed)>)>;
    // The file in the data folder that keeps the answer: "allowed" or "refused".
    static constexpr const char* kAnswerFile = "push_permission";

    DesktopPushClient(MainThreadQueue& mainThread, std::shared_ptr<Device> device,
                      std::shared_ptr<Notifier> notifier, AskPlayer ask, DesktopPushOptions options);
    ~DesktopPushClient() override;

    void StartInit(const std::string& appId) override;
    void HandleNotificationOpened(OpenedHandler handler) override;
    // "kOSSettingsAutoPrompt" true asks the player as the initialisation ends; other names do nothing
    // here (a notification carries no address to open).
    void Settings(const std::map<std::string, bool>& settings) override;
    void EndInit() override;
    void SetInFocusDisplaying(PushDisplay display) override;
    void PromptForPushNotifications(PromptHandler handler) override;
    // The channel opens only as the signed-in device: the server refuses anonymous listeners.
    void SessionChanged(const std::string& sessionToken) override;

    // The channel, once the player has allowed notifications (tests watch it).
    const PushChannel* channel() const { return channel_.get(); }
    // The kept answer; none before the player has answered.
    std::optional<bool> KeptAnswer() const;

private:
    bool Configured() const;
    void Answered(bool allowed, const PromptHandler& handler);
    void Listen();
    void Arrived(const PushNotification& notification);

    MainThreadQueue& mainThread_;
    std::shared_ptr<Device> device_;
    std::shared_ptr<Notifier> notifier_;
    AskPlayer ask_;
    DesktopPushOptions options_;
    std::string appId_;
    bool initialised_ = false, autoPrompt_ = false, asking_ = false;
    PushDisplay display_ = PushDisplay::Notification;
    OpenedHandler opened_;
    std::unique_ptr<PushChannel> channel_;
    // Read by the channel's thread at each connection.
    struct Session {
        std::mutex mutex;
        std::string token;
    };
    std::shared_ptr<Session> session_ = std::make_shared<Session>();
};

}  // namespace engine
