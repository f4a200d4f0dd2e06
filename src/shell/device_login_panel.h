#pragma once
// The panel of a Facebook device login: the code to type and the page to type it on, over every scene
// until the login ends. It lives on a root of its own that survives scene switches and draws above the
// scenes' canvases. While it shows, the back key is its own, as a phone's back key belongs to the
// sign-in view covering the game: it cancels the login, as the panel's CANCEL does.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/ref.h"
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
    // The panel showing now and the cancel of its login; read by the back-key system.
    struct Showing {
        engine::Ref<engine::GameObject> root;
        std::function<void()> cancel;
    };
    // Installs the system that gives the back key to the panel while it shows (once per panel).
    void TakeBackKey();

    engine::Engine& engine_;
    engine::GameObject* root_ = nullptr;
    std::shared_ptr<Showing> showing_ = std::make_shared<Showing>();
    bool backKeyTaken_ = false;
};

}  // namespace Morvane
