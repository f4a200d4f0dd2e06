/*
 * Shows a device login's code and address on a canvas of its own and routes the buttons and the
 * back key to the callbacks given to Show. The root and the cancel callback also go into the
 * shared showing_ slot, which is what the back-key system consults. Show begins with Hide, so a
 * second login replaces the first panel, and Hide empties the slot before it destroys the root.
 */
#include "shell/device_login_panel.h"

#include "platform/core/engine.h"
#include "platform/ui/canvas.h"
#include "profile/dialog_kit.h"

namespace Morvane {

using namespace kit;

void DeviceLoginPanel::Show(const std::string& userCode, const std::string& verificationUrl,
                            std::function<void()> cancel, std::function<void()> reopen) {
    Hide();
    root_ = engine_.Create(kRootName);
    engine_.DontDestroyOnLoad(root_);
    root_->AddComponent<engine::Canvas>()->sortingOrder = kSortingOrder;
    auto* fit = root_->AddComponent<engine::CanvasScaler>();
    fit->referenceResolution = {1280, 720};
    fit->matchWidthOrHeight = 0.5f;
    fit->keepReference = true;

    dialog::Dialog d = dialog::Build(root_, "deviceLogin", "Sign in with Facebook", {760, 470}, cancel);
    float y = dialog::kTitleHeight + 26;
    dialog::Line(d.box, "Step1", "On your phone or computer, go to", y, 36, 26, kMuted, false);
    dialog::Line(d.box, "Address", verificationUrl, y + 40, 40, 28, kText, true);
    dialog::Line(d.box, "Step2", "and enter this code:", y + 90, 36, 26, kMuted, false);
    GameObject* codeBox = Box(d.box, "CodeBox", {0.5f, 1}, {0, -(y + 136)}, {400, 84});
    Shape(codeBox, kPanelRaised, 18);
    Label(codeBox, "Code", userCode, 52, kGold);
    dialog::Line(d.box, "Waiting", "Waiting for Facebook...", y + 232, 32, 22, kMuted, false);
    ActionButton(d.box, "OpenAgain", "OPEN THE PAGE", {0.5f, 0}, {-175, 30}, {340, 64}, {24, 119, 242, 255},
                 std::move(reopen));
    ActionButton(d.box, "Cancel", "CANCEL", {0.5f, 0}, {195, 30}, {260, 64}, kAction, cancel);
    d.panel->SetActive(true);
    showing_->root = root_;
    // Moved only now, after the dialog and the CANCEL button were given it; moved earlier, they
    // would receive an empty function.
    showing_->cancel = std::move(cancel);
    TakeBackKey();
}

void DeviceLoginPanel::Hide() {
    showing_->root = nullptr;
    showing_->cancel = nullptr;
    if (!root_) return;
    engine_.Destroy(root_);
    root_ = nullptr;
}

void DeviceLoginPanel::TakeBackKey() {
    // The system stays in the engine after Hide, so later calls of Show only refill the slot;
    // adding it again would stack up one more system per login.
    if (backKeyTaken_) return;
    backKeyTaken_ = true;
    // Systems run before every Update, so the login screen never sees the press (it would quit the app).
    // The panel may go before the engine: then the system finds nothing to do.
    engine_.AddSystem([&engine = engine_, weak = std::weak_ptr(showing_)] {
        // The locked pointer keeps the slot alive to the end of the press, even if cancel destroys
        // the panel object.
        std::shared_ptr<Showing> showing = weak.lock();
        if (!showing || !showing->root || !showing->cancel || !engine.input.GetBackKeyDown()) return;
        engine.input.backDown = false;
        auto cancel = showing->cancel;  // the cancel hides the panel, which clears the slot
        cancel();
    });
}

}  // namespace Morvane
