#include "profile/dialog_manager.h"

#include "platform/core/engine.h"
#include "platform/services/device.h"
#include "profile/ads_manager.h"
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
    // The advert covers the scene switch.
    if (AdsManager::Instance) AdsManager::Instance->ShowInterstitial();
}

void DialogManager::WatchVideo() {
    // The coins come later, through the manager's reward hand-over. The run's manager is made with
    // the first scene, so none at all is a video that can't be served either.
    if (!AdsManager::Instance || !AdsManager::Instance->ShowRewardVideo()) ShowMessageBox(kNoVideoMessage);
}

}  // namespace Morvane
