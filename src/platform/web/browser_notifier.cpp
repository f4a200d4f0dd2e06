#include "platform/web/browser_notifier.h"

#include <memory>

#include "platform/web/browser_timer.h"

// web_library.js
extern "C" {
void velmora_notification_ask();
int velmora_notification_state();
int velmora_notification_show(const char* title, const char* message);
}

namespace engine {

namespace {

// The browser's answer is looked at every quarter second until the player has given it.
constexpr double kPollSeconds = 0.25;

void AwaitAnswer(std::shared_ptr<std::function<void(bool)>> answer) {
    if (int state = velmora_notification_state(); state >= 0) return (*answer)(state == 1);
    RunLater(kPollSeconds, [answer] { AwaitAnswer(answer); });
}

}  // namespace

bool BrowserNotifier::Show(const std::string& title, const std::string& message) {
    return velmora_notification_show(title.c_str(), message.c_str()) == 1;
}

void AskBrowserForNotifications(std::function<void(bool granted)> answer) {
    velmora_notification_ask();
    AwaitAnswer(std::make_shared<std::function<void(bool)>>(std::move(answer)));
}

}  // namespace engine
