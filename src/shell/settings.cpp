/*
 * Turns the settings panel's switches into stored values and matching labels, opens the help pages
 * and logs the player out. The switches share one path, Switch, which stores the value through a
 * callback and then redraws the control; Start sends the stored values down the same path to bring
 * a new panel into line. Sound, vibration, effects and voice are kept in the player's profile,
 * high contrast in the app's config and its settings file. Logout clears the profile's identity
 * and leads to the login scene.
 */
#include "shell/settings.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/services/assets.h"
#include "platform/services/device.h"
#include "platform/services/facebook_client.h"
#include "platform/ui/event_system.h"
#include "platform/ui/image.h"
#include "profile/ads_manager.h"
#include "profile/app_config.h"
#include "profile/do_not_destroy.h"
#include "profile/player_info.h"
#include "profile/scene_kit.h"
#include "profile/vibration.h"
#include "rooms/server_code.h"
#include "shell/social_login.h"

namespace Morvane {

namespace {

// `page` is a pointer to a member, so the caller chooses which address to open. Without a config
// service, the default in a fresh AppConfig is used.
void OpenPage(engine::Engine& engine, std::string AppConfig::*page) {
    auto* config = engine.GetService<AppConfig>();
    auto* device = engine.GetService<engine::Device>();
    if (device) device->OpenURL(config ? config->*page : AppConfig{}.*page);
}

// A switch's store: the profile's setter, while there is a profile.
std::function<void(int32_t)> IntoProfile(void (PlayerInfo::*store)(int32_t)) {
    // The profile is looked up when the switch is used, not when the callback is made. The
    // parameter's type also picks the setter over the getter of the same name.
    return [store](int32_t v) {
        if (PlayerInfo::Instance) (PlayerInfo::Instance->*store)(v);
    };
}

}  // namespace

void Settings::Start() {
    if (!PlayerInfo::Instance) return;
    // Each call writes back the value just read; the point is the redraw, so a stored 0 shows the
    // off marker and "Sound Off".
    Sound(PlayerInfo::Instance->sound());
    Vibrate(PlayerInfo::Instance->vibration());
    Effects(PlayerInfo::Instance->effects());
    Voice(PlayerInfo::Instance->voice());
    auto* config = gameObject()->engine().GetService<AppConfig>();
    const bool contrast = config && config->highContrast;
    // Drawn with a store that does nothing, as the config already holds this value. Without a
    // config it shows as off.
    Switch(
        contrast, "Contrast", [](int32_t) {}, contrastOff, contrastText, "High contrast");
}

void Settings::OnEnable() {
    // A question left open when the panel was hidden must not greet the player at the next
    // showing.
    if (logoutConfirm) logoutConfirm->SetActive(false);
}

// Tells a player's press from a call made by code such as Start: the selected control's name must
// begin with the switch's name, as "Sound1" does for "Sound". False when nothing is selected.
bool Settings::PressedControlStartsWith(const std::string& prefix) {
    auto* events = engine::EventSystem::Get(gameObject()->engine());
    GameObject* pressed = events ? events->currentSelectedGameObject() : nullptr;
    return pressed && pressed->name().starts_with(prefix);
}

void Settings::Switch(int status, const std::string& name, const std::function<void(int32_t)>& store,
                      GameObject* offMarker, Text* label, const std::string& shownName) {
    // The control is noted first and the setting stored before the vibration: switching vibration on
    // vibrates, switching it off doesn't.
    const bool vibrate = PressedControlStartsWith(name);
    store(status);
    if (offMarker) offMarker->SetActive(status == 0);
    // `name` finds the controls and `shownName` is for the label: "Contrast" with "High contrast"
    // and status 1 reads "High contrast On" while the sides are still looked up as "Contrast1" and
    // "Contrast0". Any status but 0 counts as on.
    if (label) label->SetText((shownName.empty() ? name : shownName) + (status != 0 ? " On" : " Off"));
    // The side that holds lights up; the other sits back.
    if (GameObject* row = label ? label->gameObject()->parent() : nullptr) {
        static constexpr engine::Color32 kOff{236, 72, 86, 255};
        if (GameObject* on = row->Find(name + "1"))
            on->GetComponent<Image>()->color = status ? kit::kGood : kit::kFaint;
        if (GameObject* off = row->Find(name + "0"))
            off->GetComponent<Image>()->color = status ? kit::kFaint : kOff;
    }
    if (vibrate) Vibration::VibratePop();
}

void Settings::Sound(int status) {
    Switch(status, "Sound", IntoProfile(&PlayerInfo::sound), soundOff, soundText);
}

void Settings::Vibrate(int status) {
    Switch(status, "Vibrate", IntoProfile(&PlayerInfo::vibration), vibrateOff, vibrateText);
}

void Settings::Effects(int status) {
    Switch(status, "Effects", IntoProfile(&PlayerInfo::effects), effectsOff, effectsText);
}

void Settings::Voice(int status) {
    Switch(status, "Voice", IntoProfile(&PlayerInfo::voice), voiceOff, voiceText);
}

void Settings::HighContrast(int status) {
    engine::Engine& engine = gameObject()->engine();
    Switch(
        status, "Contrast",
        [&engine](int32_t v) {
            auto* config = engine.GetService<AppConfig>();
            // Pressing the side that already holds stops here, which spares reloading the pictures
            // and writing the file.
            if (!config || config->highContrast == (v != 0)) return;
            config->highContrast = v != 0;
            // The suit pictures of every card to come; the table reads the setting when it is built.
            if (auto* assets = engine.GetService<engine::Assets>(); assets && DoNotDestroy::Instance)
                DoNotDestroy::Instance->LoadAssets(*assets, config->highContrast);
            // Without a data directory the choice lasts for this run only.
            if (config->dataDir.empty()) return;
            std::string error;
            // A failed write is just logged; the new setting stays in force in memory.
            if (!AppConfig::StoreInFile(config->SettingsFile(),
                                        {{"highContrast", config->highContrast ? "true" : "false"}}, &error))
                engine::Log::Warning("High contrast was not remembered: " + error);
        },
        contrastOff, contrastText, "High contrast");
}

void Settings::AskLogout() {
    if (logoutConfirm) logoutConfirm->SetActive(true);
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
    // The login kind must be read before it is reset to 0 below, since it decides which service to
    // sign out of.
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
    // Skipped when OnSignOut has already switched scenes, so the login scene isn't loaded twice. A
    // Google login without a SocialLogin instance still gets here.
    if (!switched) LoadScene("Login", DoNotDestroy::SharedLoadingPanel(), 0, nullptr, nullptr);
}

// Shows the advertisement only; the panel isn't hidden here.
void Settings::Close() {
    if (AdsManager::Instance) AdsManager::Instance->ShowInterstitial();
}

}  // namespace Morvane
