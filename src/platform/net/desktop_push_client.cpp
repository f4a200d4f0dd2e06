/*
 * Connects the player to the push channel once permission is known, and shows what arrives.
 * StartInit and Settings only record values; EndInit acts on them, so they must come first. A kept
 * or fresh answer goes through Answered, which opens the channel with Listen when it is yes, and
 * the channel hands notifications to Arrived. The session token is shared with the channel's own
 * reader behind a separate lock.
 */
#include "platform/net/desktop_push_client.h"

#include <filesystem>

#include "platform/core/bounded_file.h"
#include "platform/core/log.h"
#include "platform/services/device.h"
#include "platform/services/notifier.h"

namespace engine {

namespace {

// These words are the file format of the kept answer: KeptAnswer compares against them, so
// changing one makes existing answers unreadable and the player is asked again.
constexpr const char* kAllowed = "allowed";
constexpr const char* kRefused = "refused";

}  // namespace

DesktopPushClient::DesktopPushClient(MainThreadQueue& mainThread, std::shared_ptr<Device> device,
                                     std::shared_ptr<Notifier> notifier, AskPlayer ask,
                                     DesktopPushOptions options)
    : mainThread_(mainThread),
      device_(std::move(device)),
      notifier_(std::move(notifier)),
      ask_(std::move(ask)),
      options_(std::move(options)) {}

DesktopPushClient::~DesktopPushClient() = default;

void DesktopPushClient::StartInit(const std::string& appId) {
    appId_ = appId;
}

void DesktopPushClient::HandleNotificationOpened(OpenedHandler handler) {
    opened_ = std::move(handler);
}

void DesktopPushClient::Settings(const std::map<std::string, bool>& settings) {
    // A map without this key leaves the earlier value in place, so a later call with other
    // settings doesn't switch the prompt off.
    if (auto it = settings.find("kOSSettingsAutoPrompt"); it != settings.end()) autoPrompt_ = it->second;
}

void DesktopPushClient::EndInit() {
    initialised_ = true;
    if (!Configured()) {
        Log::Info(std::string("Push notifications are off: no ") +
                  (appId_.empty() ? "push app id (setting pushAppId)"
                                  : "push server (setting pushServerUrl or serverUrl)") +
                  " is configured");
        return;
    }
    // A player who allowed notifications before hears them from the start of every run.
    if (KeptAnswer() == true) Listen();
    // After a kept yes this reaches Listen a second time, which does nothing because the channel
    // exists. After a kept no it doesn't ask again.
    if (autoPrompt_) PromptForPushNotifications(nullptr);
}

void DesktopPushClient::SetInFocusDisplaying(PushDisplay display) {
    display_ = display;
}

void DesktopPushClient::PromptForPushNotifications(PromptHandler handler) {
    // Without a server there is nothing to allow: the player is not asked, and nothing is kept.
    if (!initialised_ || !Configured()) {
        if (handler) handler(false);
        return;
    }
    if (std::optional<bool> kept = KeptAnswer()) return Answered(*kept, handler);
    if (asking_ || !ask_) return;
    // Raised before the call, since ask_ may answer at once and its callback lowers the flag
    // again. It keeps a second question from opening over the first.
    asking_ = true;
    ask_([this, handler](bool allowed) {
        asking_ = false;
        std::string file = (std::filesystem::path(options_.dataDir) / kAnswerFile).string();
        // A failed write doesn't change the outcome for this run: the answer below still applies,
        // but the next run finds none and asks again.
        if (!ReplaceFile(file, std::string(allowed ? kAllowed : kRefused) + "\n"))
            Log::Error("Couldn't keep the notification answer in " + file);
        Log::Info(std::string("Push notifications ") + (allowed ? "allowed" : "refused") + " by the player");
        Answered(allowed, handler);
    });
}

std::optional<bool> DesktopPushClient::KeptAnswer() const {
    // The answer is written with a newline, so trailing whitespace is stripped before comparing:
    // "allowed\n" becomes "allowed". The limit of 64 bytes leaves ample room for either word.
    auto text = ReadRegularFile((std::filesystem::path(options_.dataDir) / kAnswerFile).string(), 64);
    if (!text) return std::nullopt;
    while (!text->empty() && std::isspace((unsigned char)text->back())) text->pop_back();
    if (*text == kAllowed) return true;
    if (*text == kRefused) return false;
    return std::nullopt;  // damaged: asked again
}

bool DesktopPushClient::Configured() const {
    return !appId_.empty() && !options_.serverUrl.empty();
}

void DesktopPushClient::Answered(bool allowed, const PromptHandler& handler) {
    if (allowed) Listen();
    if (handler) handler(allowed);
}

void DesktopPushClient::Listen() {
    // One channel serves the client's whole life, so repeated yes answers don't open a second
    // connection.
    if (channel_) return;
    std::string target = "/push/connect?app=" + appId_ + "&device=" + device_->UniqueIdentifier();
    PushChannelOptions channel = options_.channel;
    // Captures the shared session and not `this`, so reading the token touches nothing else in the
    // client. The lock pairs with the one in SessionChanged, which may replace the string
    // meanwhile.
    channel.sessionToken = [session = session_] {
        std::lock_guard lock(session->mutex);
        return session->token;
    };
    channel_ = std::make_unique<PushChannel>(
        options_.serverUrl, std::move(target), mainThread_,
        [this](const PushNotification& notification) { Arrived(notification); }, channel);
}

void DesktopPushClient::SessionChanged(const std::string& sessionToken) {
    std::lock_guard lock(session_->mutex);
    session_->token = sessionToken;
}

void DesktopPushClient::Arrived(const PushNotification& notification) {
    if (display_ == PushDisplay::None) {
        Log::Info("Notification not shown (display off): " + notification.title);
        return;
    }
    // The log stands in when there is no notifier or it reports that it couldn't show the
    // notification.
    if (!notifier_ || !notifier_->Show(notification.title, notification.message))
        Log::Info("Notification: " + notification.title + ": " + notification.message);
}

}  // namespace engine
