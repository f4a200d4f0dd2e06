#pragma once
// LoginScreen: the login scene's screen: enter as a guest, or start a Google or Facebook sign-in
// (SocialLogin carries it out); the back key closes the message box or quits.
#include "profile/game_manager.h"

namespace Morvane {

class LoginScreen : public GameManager {
public:
    GameObject* m_loadingPanel = nullptr;
    GameObject* m_messageBox = nullptr;
    Text* m_message = nullptr;
    GameObject* LoginPanel = nullptr;

    static constexpr const char* kGoogleNotSetUp = "Google sign-in is not set up in this build";
    static constexpr const char* kFacebookNotSetUp = "Facebook sign-in is not set up in this build";

    void LoginAsGuest();
    void LoginWithGoogle();
    void LoginWithFacebook();

protected:
    void Awake() override;
    void Update() override;

private:
    // Shows the loading panel and signs in once the internet check says the device is online; a build
    // without the client says sign-in is not set up.
    void SignInWhenOnline(bool facebook);
};

}  // namespace Morvane
