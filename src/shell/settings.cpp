#include "shell/settings.h"

#include "platform/core/engine.h"
#include "platform/services/device.h"
#include "platform/services/facebook_client.h"
#include "platform/ui/event_system.h"
#include "profile/ads_manager.h"
#include "profile/app_config.h"
#include "profile/do_not_destroy.h"
#include "profile/player_info.h"
#include "profile/vibration.h"
#include "rooms/server_code.h"
#include "shell/social_login.h"

namespace Morvane {

namespace {

void OpenPage(engine::Engine& engine, std::string AppConfig::*page) {
    auto* config = engine.GetService<AppConfig>();
    auto* device = engine.GetService<engine::Device>();
    if (device) device->OpenURL(config ? config->*page : AppConfig{}.*page);
}

}  // namespace

void Settings::Start() {
    if (!PlayerInfo::Instance) return;
    Sound(PlayerInfo::Instance->sound());
    Vibrate(PlayerInfo::Instance->vibration());
}

bool Settings::PressedControlStartsWith(const std::string& prefix) {
    auto* events = engine::EventSystem::Get(gameObject()->engine());
    GameObject* pressed = events ? events->currentSelectedGameObject() : nullptr;
    return pressed && pressed->name().starts_with(prefix);
}

void Settings::Switch(int status, const std::string& name, void (PlayerInfo::*store)(int32_t),
                      GameObject* offMarker, Text* label) {
    // The control is noted first and the setting stored before the vibration: switching vibration on
    // vibrates, switching it off doesn't.
    const bool vibrate = PressedControlStartsWith(name);
    if (PlayerInfo::Instance) (PlayerInfo::Instance->*store)(status);
    if (offMarker) offMarker->SetActive(status == 0);
    if (label) label->SetText(name + (status != 0 ? " On" : " Off"));
    if (vibrate) Vibration::VibratePop();
}

void Settings::Sound(int status) {
    Switch(status, "Sound", &PlayerInfo::sound, soundOff, soundText);
}

void Settings::Vibrate(int status) {
    Switch(status, "Vibrate", &PlayerInfo::vibration, vibrateOff, vibrateText);
}

void Settings::PrivacyPolicy() {
    OpenPage(gameObject()->engine(), &AppConfig::privacyPolicyUrl);
}

void Settings::VideoTutorial() {
    OpenPage(gameObject()->engine(), &AppConfig::videoTutorialUrl);
}

void Settings::Logout() {
    PlayerInfo* profile = PlayerInfo::Instance;
    if (!profile) return;
    auto& engine = gameObject()->engine();
    // Google's sign-out switches to the login scene itself.
    bool switched = false;
    if (profile->login() == 3) {
        if (auto* facebook = engine.GetService<engine::FacebookClient>()) facebook->LogOut();
    } else if (profile->login() == 2 && SocialLogin::Instance) {
        SocialLogin::Instance->OnSignOut();
        switched = true;
    }
    profile->userName("");
    profile->userImage("0");
    profile->login(0);
    if (ServerCode::Instance) ServerCode::Instance->SignOut();
    if (!switched) LoadScene("Login", DoNotDestroy::SharedLoadingPanel(), 0, nullptr, nullptr);
}

void Settings::Close() {
    if (AdsManager::Instance) AdsManager::Instance->ShowInterstitial();
}

}  // namespace Morvane
