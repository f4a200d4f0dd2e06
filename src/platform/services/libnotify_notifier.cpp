#include "platform/services/libnotify_notifier.h"

#include <libnotify/notify.h>

#include "platform/core/log.h"

namespace engine {

LibnotifyNotifier::LibnotifyNotifier(std::string appName) : appName_(std::move(appName)) {}

LibnotifyNotifier::~LibnotifyNotifier() {
    if (initialised_) notify_uninit();
}

bool LibnotifyNotifier::Show(const std::string& title, const std::string& message) {
    // Started on first use, so that a run that never gets a notification never touches D-Bus.
    if (!initialised_) initialised_ = notify_init(appName_.c_str());
    if (!initialised_) return false;
    NotifyNotification* notification = notify_notification_new(title.c_str(), message.c_str(), nullptr);
    GError* error = nullptr;
    bool shown = notify_notification_show(notification, &error);
    if (!shown && !failureLogged_) {
        // Said once: a desktop without a notification daemon would say it for every notification.
        failureLogged_ = true;
        Log::Warning(std::string("No desktop notification service: ") + (error ? error->message : "unknown"));
    }
    if (error) g_error_free(error);
    g_object_unref(G_OBJECT(notification));
    return shown;
}

}  // namespace engine
