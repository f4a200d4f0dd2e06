// The "Login" scene: the game's name over three ways in (guest, Google, Facebook), with the scene's
// message box and loading panel.
#include "platform/core/engine.h"
#include "platform/ui/canvas.h"
#include "shell/dialog_kit.h"
#include "shell/login_screen.h"
#include "shell/shell_scenes.h"

namespace Morvane {

using namespace kit;

void BuildLoginScene(engine::Engine& engine) {
    GameObject* root = engine.Create("Login");
    root->SetActive(false);
    root->AddComponent<engine::Canvas>();
    auto* scaler = root->AddComponent<engine::CanvasScaler>();
    scaler->referenceResolution = {1280, 720};
    scaler->matchWidthOrHeight = 0.5f;
    auto* screen = root->AddComponent<LoginScreen>();

    Shape(Fill(root, "Background"), kTable);
    const char* glyphs[] = {"\u2660", "\u2665", "\u2663", "\u2666"};
    const Color32 tints[] = {kText, {236, 72, 86, 255}, kText, {236, 72, 86, 255}};
    for (int i = 0; i < 4; ++i)
        TextOn(Box(root, std::string("Suit") + std::to_string(i), {0.5f, 1},
                   {-135.0f + 90.0f * float(i), -40}, {80, 70}),
               glyphs[i], 56, tints[i]);
    TextOn(Box(root, "Title", {0.5f, 1}, {0, -110}, {900, 100}), "VELMORA", 88, kGold);
    TextOn(Box(root, "Tagline", {0.5f, 1}, {0, -210}, {900, 40}), "Race the bots to six winning hands", 28,
           kMuted, false);

    GameObject* panel = Box(root, "LoginPanel", {0.5f, 0}, {0, 60}, {560, 360});
    Shape(panel, kPanel, 30);
    screen->LoginPanel = panel;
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
    root->SetActive(true);
}

}  // namespace Morvane
