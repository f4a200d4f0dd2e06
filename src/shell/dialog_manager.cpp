#include "shell/dialog_manager.h"

#include "platform/core/engine.h"
#include "platform/services/device.h"
#include "profile/do_not_destroy.h"

namespace Morvane {

void DialogManager::RateUs() {
    if (auto* device = gameObject()->engine().GetService<engine::Device>()) device->OpenURL(ShareURL());
}

void DialogManager::QuitYes(const std::string& sceneName) {
    auto& engine = gameObject()->engine();
    if (sceneName == "Quit") {
        if (auto* device = engine.GetService<engine::Device>()) device->Quit();
        engine.Quit();
        return;
    }
    if (engine.sceneName() == "Game") DisconnectPlayer();
    LoadScene(sceneName, DoNotDestroy::SharedLoadingPanel(), 0, nullptr, nullptr);
}

void DialogManager::WatchVideo() {
    // No advert network is part of this build yet, so no video is ever ready.
    ShowMessageBox(kNoVideoMessage);
}

}  // namespace Morvane
