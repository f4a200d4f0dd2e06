#include "shell/notification_manager.h"

#include "platform/core/engine.h"
#include "platform/core/ref.h"

namespace Morvane {

void NotificationManager::Start() {
    engine::PushService* client = gameObject()->engine().GetService<engine::PushService>();
    if (!client) return;
    // The client keeps the handlers for the run; they reach the manager only while it exists.
    engine::Ref<NotificationManager> self = this;
    client->StartInit(APPID);
    client->HandleNotificationOpened([self](const engine::PushOpenedResult& result) {
        if (self) self->HandleNotificationOpened(result);
    });
    // No prompt of the client's own at initialisation; a notification's link does not open in the app.
    client->Settings({{"kOSSettingsAutoPrompt", false}, {"kOSSettingsInAppLaunchURL", false}});
    client->EndInit();
    // One that arrives while the app is on screen shows in the notification area, not as a dialog.
    client->SetInFocusDisplaying(engine::PushDisplay::Notification);
    client->PromptForPushNotifications([self](bool accepted) {
        if (self) self->HandlePushPromptResponse(accepted);
    });
}

void NotificationManager::HandleNotificationOpened(const engine::PushOpenedResult&) {}

void NotificationManager::HandlePushPromptResponse(bool) {}

}  // namespace Morvane
