#pragma once
// Notifications of a page through the browser's Notification API. The browser asks the player once
// for the permission, and only from a tap or a click: the game asks it right after the player's
// "Allow" in its own prompt. Refused (or no such API), nothing is shown.
#include <functional>
#include <string>

#include "platform/services/notifier.h"

namespace engine {

class BrowserNotifier : public Notifier {
public:
    // False unless the browser has granted notifications to the page.
    bool Show(const std::string& title, const std::string& message) override;
};

// Asks the browser for the permission (at once when it was answered before); `answer` hears whether
// notifications may be shown, from the browser's event loop.
void AskBrowserForNotifications(std::function<void(bool granted)> answer);

}  // namespace engine
