#pragma once
// The desktop's notification service: a title and a text in the system's notification area. The desktop
// build shows them through libnotify; tests record them.
#include <string>
#include <vector>

namespace engine {

class Notifier {
public:
    virtual ~Notifier() = default;
    // False when no notification service took it (none runs, or it refused); the caller logs it then.
    virtual bool Show(const std::string& title, const std::string& message) = 0;
};

class RecordingNotifier : public Notifier {
public:
    struct Shown {
        std::string title, message;
    };
    bool Show(const std::string& title, const std::string& message) override {
        shown.push_back({title, message});
        return available;
    }
    std::vector<Shown> shown;
    bool available = true;
};

}  // namespace engine
