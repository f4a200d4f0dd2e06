// The "Login" scene: the game's name over three ways in (guest, Google, Facebook), with the scene's
// message box and loading panel.
#include "platform/core/engine.h"
#include "shell/dialog_kit.h"
#include "shell/login_screen.h"
#include "shell/shell_scenes.h"

namespace Morvane {

using namespace kit;

// The LoginScreen is added first because the button handlers capture its pointer, and its public
// fields are then filled as their objects are built.
void BuildLoginScene(engine::Engine& engine) {
    GameObject* root = dialog::SceneRoot(engine, "Login");
    auto* screen = root->AddComponent<LoginScreen>();
    dialog::SuitRow(root, {0.5f, 1}, {0, -40}, 90, 56);
    TextOn(Box(root, "Title", {0.5f, 1}, {0, -110}, {900, 100}), "VELMORA", 88, kGold);
    TextOn(Box(root, "Tagline", {0.5f, 1}, {0, -210}, {900, 40}), "Race the bots to six winning hands", 28,
           kMuted, false);

    GameObject* panel = Box(root, "LoginPanel", {0.5f, 0}, {0, 60}, {560, 360});
    Shape(panel, kPanel, 30);
    screen->LoginPanel = panel;
    // The three buttons stack from the panel's top with gaps of 28: 36 + 84 = 120, then 148 + 72 =
    // 220, then 248 + 72 = 320 of the panel's 360.
    ActionButton(panel, "LoginAsGuest", "PLAY AS GUEST", {0.5f, 1}, {0, -36}, {460, 84}, kAction,
                 [screen] { screen->LoginAsGuest(); });
    ActionButton(panel, "LoginWithGoogle", "SIGN IN WITH GOOGLE", {0.5f, 1}, {0, -148}, {460, 72},
                 {66, 133, 244, 255}, [screen] { screen->LoginWithGoogle(); });
    ActionButton(panel, "LoginWithFacebook", "SIGN IN WITH FACEBOOK", {0.5f, 1}, {0, -248}, {460, 72},
                 {24, 119, 242, 255}, [screen] { screen->LoginWithFacebook(); });

    dialog::MessageBox box = dialog::BuildMessageBox(root);
    screen->m_messageBox = box.panel;
    screen->m_message = box.message;
    screen->m_loadingPanel = dialog::BuildLoadingPanel(root);
    // Activation comes last: LoginScreen's Awake hands the loading panel, message box and message
    // to InitializeMessageBox, so the three pointers must be set by then.
    root->SetActive(true);
}

}  // namespace Morvane
