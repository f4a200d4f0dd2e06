#pragma once
// Notifications through libnotify, which hands them to the session's notification daemon over D-Bus.
// Without a session bus or a daemon every Show says no, and the caller logs the notification instead.
#include <string>

#include "platform/services/notifier.h"

namespace engine {

class LibnotifyNotifier : public Notifier {
public:
    explicit LibnotifyNotifier(std::string appName);
    ~LibnotifyNotifier() override;
    LibnotifyNotifier(const LibnotifyNotifier&) = delete;
    LibnotifyNotifier& operator=(const LibnotifyNotifier&) = delete;

    // Main thread only.
    bool Show(const std::string& title, const std::string& message) override;

private:
    std::string appName_;
    bool initialised_ = false;
    bool failureLogged_ = false;
};

}  // namespace engine
