#pragma once
// NotificationManager: registers the app with the push notification service under APPID and asks the
// player for permission to show notifications. The app does nothing with a notification beyond what the
// service shows, so both handlers are empty. Lives on the persistent holder: it starts once a run.
#include <string>

#include "platform/core/component.h"
#include "platform/services/push_service.h"

namespace Morvane {

class NotificationManager : public engine::Component {
public:
    // The push service's application id (the setting pushAppId).
    std::string APPID;

    // A notification the player opened: changes no screen and no state.
    void HandleNotificationOpened(const engine::PushOpenedResult& result);
    // The player's answer to the permission prompt: whatever it is, the app goes on the same.
    void HandlePushPromptResponse(bool accepted);

protected:
    // Initialises the push service client, then asks for permission.
    void Start() override;
};

}  // namespace Morvane
