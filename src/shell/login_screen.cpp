/*
 * Takes the player from the login scene into the game. A guest is written straight into the
 * profile and the Home scene is loaded, while Google and Facebook share one path: is the client
 * there, is the device online, then SocialLogin takes over. The message box reports what stops a
 * sign-in, and the back key closes it before a further press quits.
 */
#include "shell/login_screen.h"

#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/services/device.h"
#include "profile/do_not_destroy.h"
#include "profile/player_info.h"
#include "shell/social_login.h"

namespace Morvane {

void LoginScreen::Awake() {
    InitializeMessageBox(m_loadingPanel, m_messageBox, m_message);
}

void LoginScreen::Update() {
    auto& engine = gameObject()->engine();
    if (!engine.input.GetBackKeyDown()) return;
    if (m_messageBox && m_messageBox->activeSelf()) {
        m_messageBox->SetActive(false);
        return;
    }
    if (auto* device = engine.GetService<engine::Device>()) device->Quit();
    engine.Quit();
}

void LoginScreen::LoginAsGuest() {
    PlayerInfo* profile = PlayerInfo::Instance;
    if (!profile) return;
    profile->login(1);
    // The device service is optional; without it the profile keeps the user id it had.
    if (auto* device = gameObject()->engine().GetService<engine::Device>())
        profile->userID(device->UniqueIdentifier());
    profile->userName("Guest_" + std::to_string(engine::Random::Range(100, 1000)));
    // Pictures are stored as text: "0" is the first built-in avatar, the same form
    // PlayerInfoPopup::ChangeProfile stores.
    profile->userImage("0");
    // The load starts after the profile is filled, because the home screen sends a profile without
    // a name back to login.
    StartCoroutine(LoadAsyncScene("Home", m_loadingPanel, 1, nullptr, nullptr));
}

void LoginScreen::LoginWithGoogle() {
    SignInWhenOnline(false);
}

void LoginScreen::LoginWithFacebook() {
    SignInWhenOnline(true);
}

void LoginScreen::SignInWhenOnline(bool facebook) {
    SocialLogin* social = SocialLogin::Instance;
    if (!social ||
        !(facebook ? static_cast<bool>(social->facebook()) : static_cast<bool>(social->google()))) {
        ShowMessageBox(facebook ? kFacebookNotSetUp : kGoogleNotSetUp);
        return;
    }
    if (GameObject* loading = DoNotDestroy::SharedLoadingPanel()) loading->SetActive(true);
    // The answer arrives later, so the callback looks up SocialLogin::Instance again instead of
    // keeping the pointer checked above.
    StartCoroutine(CheckInternet([this, facebook](bool online) {
        if (!online) {
            ShowMessageBox("No internet connection!");
            return;
        }
        if (SocialLogin* social = SocialLogin::Instance) {
            if (facebook)
                social->LoginWithFacebook();
            else
                social->OnSignIn();
        }
    }));
}

}  // namespace Morvane
