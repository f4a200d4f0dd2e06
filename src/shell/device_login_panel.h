#pragma once
// The panel of a Facebook device login: the code to type and the page to type it on, over every scene
// until the login ends. It lives on a root of its own that survives scene switches and draws above the
// scenes' canvases.
#include <string>

#include "platform/net/desktop_facebook_client.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace Morvane {

class DeviceLoginPanel : public engine::DeviceLoginView {
public:
    static constexpr const char* kRootName = "DeviceLogin";
    // Above every scene's canvas and the persistent holder's.
    static constexpr int kSortingOrder = 100;

    explicit DeviceLoginPanel(engine::Engine& engine) : engine_(engine) {}

    void Show(const std::string& userCode, const std::string& verificationUrl, std::function<void()> cancel,
              std::function<void()> reopen) override;
    void Hide() override;

private:
    engine::Engine& engine_;
    engine::GameObject* root_ = nullptr;
};

}  // namespace Morvane
