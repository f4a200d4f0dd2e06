/*
 * Assembles the object that carries the shared assets, the two audio sources, the player's profile
 * and the save notice, and returns it still inactive for the caller to finish and activate.
 */
#include "profile/persistent_holder.h"

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/services/assets.h"
#include "profile/app_config.h"
#include "profile/do_not_destroy.h"
#include "profile/player_info.h"
#include "profile/save_trouble_notice.h"

namespace Morvane {

engine::GameObject* CreatePersistentHolder(engine::Engine& engine) {
    // A copy of the service's settings, or the defaults when none is registered.
    AppConfig config = engine.GetService<AppConfig>() ? *engine.GetService<AppConfig>() : AppConfig{};
    auto* assets = engine.GetService<engine::Assets>();

    engine::GameObject* holder = engine.Create("DoNotDestroy");
    // Built inactive, so the profile has its settings before it awakes and loads the stored values.
    holder->SetActive(false);
    auto* keeper = holder->AddComponent<DoNotDestroy>();
    if (assets) keeper->LoadAssets(*assets, config.highContrast);
    keeper->Music = holder->CreateChild("Music")->AddComponent<engine::AudioSource>();
    keeper->Sound = holder->CreateChild("Sound")->AddComponent<engine::AudioSource>();

    auto* profile = holder->AddComponent<PlayerInfo>();
    // Both settings must be in place before activation, when the profile awakes.
    profile->defaultCoins = config.defaultCoins;
    // A relative name is resolved through the assets; one starting with '/', or any name when
    // there is no assets service, is used as it stands.
    profile->playerNameFile = assets && !config.botNameFile.starts_with('/')
                                  ? assets->Path(config.botNameFile)
                                  : config.botNameFile;
    holder->AddComponent<SaveTroubleNotice>();
    return holder;
}

}  // namespace Morvane
