#pragma once
// Installs faked platform services on a headless engine, as the profile and game fixtures use them.
#include <memory>
#include <string>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/net/web_client.h"
#include "platform/services/assets.h"
#include "platform/services/device.h"
#include "platform/services/vibrator.h"
#include "platform/storage/pref_store.h"
#include "profile/app_config.h"
#include "profile/game_manager.h"

namespace Morvane::testing {

// The clip name of an effect sound: the effect clips are named by their index.
inline std::string EffectClip(SoundEffect effect) {
    return std::to_string(int(effect));
}

inline void InstallFakeServices(engine::Engine& engine, std::shared_ptr<engine::PrefStore> prefs,
                                std::shared_ptr<engine::Device> device,
                                std::shared_ptr<engine::AudioBackend> audio,
                                std::shared_ptr<engine::Vibrator> vibrator,
                                std::shared_ptr<engine::WebClient> web, std::shared_ptr<AppConfig> config) {
    engine.SetService<engine::PrefStore>(std::move(prefs));
    engine.SetService<engine::Device>(std::move(device));
    engine.SetService<engine::AudioBackend>(std::move(audio));
    engine.SetService<engine::Vibrator>(std::move(vibrator));
    engine.SetService<engine::WebClient>(std::move(web));
    engine.SetService<engine::Assets>(std::make_shared<engine::Assets>());
    engine.SetService<AppConfig>(std::move(config));
}

}  // namespace Morvane::testing
