// The first scene: the persistent holder with the profile, the table state, the sign-in service and the
// notification manager, and the splash screen with its progress bar.
#include "platform/core/engine.h"
#include "profile/ads_manager.h"
#include "profile/app_config.h"
#include "profile/scene_kit.h"
#include "rooms/first_scene.h"
#include "shell/dialog_kit.h"
#include "shell/notification_manager.h"
#include "shell/shell_scenes.h"
#include "shell/social_login.h"
#include "shell/splash_screen.h"

namespace Morvane {

using namespace kit;

// The holder comes before the splash screen, since SplashScreen::Start reads the profile and goes
// to Login when there is none.
void BuildSplashScene(engine::Engine& engine) {
    BuildPersistentHolder(engine);
    if (GameObject* holder = engine.FindPath("DoNotDestroy")) {
        holder->AddComponent<SocialLogin>();
        auto* config = engine.GetService<AppConfig>();
        // With no AppConfig service the id stays empty.
        holder->AddComponent<NotificationManager>()->APPID = config ? config->pushAppId : std::string();
    }
    CreateAdsManager(engine);

    GameObject* root = dialog::SceneRoot(engine, "Splash");
    auto* splash = root->AddComponent<SplashScreen>();
    dialog::SuitRow(root, {0.5f, 0.5f}, {0, 150}, 100, 72);
    TextOn(Box(root, "Title", {0.5f, 0.5f}, {0, 40}, {900, 110}), "VELMORA", 100, kGold);
    TextOn(Box(root, "Tagline", {0.5f, 0.5f}, {0, -30}, {900, 40}), "the card bingo", 28, kMuted, false);

    GameObject* bar = Box(root, "Bar", {0.5f, 0.5f}, {0, -130}, {640, 26});
    Shape(bar, kPanel, 13);
    // The bar is 26 high with corners of 13. An inset of 4 leaves 18 for the fill, so its corners
    // are 9 and both ends stay round.
    GameObject* fill = Fill(bar, "Fill", 4);
    engine::Image* image = Shape(fill, kGold, 9);
    // A filled image shows a share of itself from one side, so progress changes the fill amount
    // and not the size of the object.
    image->type = engine::Image::Type::Filled;
    image->fillMethod = engine::Image::FillMethod::Horizontal;
    image->SetFill(0);
    splash->fillImage = image;
    splash->fillPercent =
        TextOn(Box(root, "Percent", {0.5f, 0.5f}, {0, -180}, {400, 40}), "Loading... 00%", 24, kMuted, false);
    // Comes last, when fillImage and fillPercent are set: SplashScreen::Start hands both to
    // LoadScene.
    root->SetActive(true);
}

}  // namespace Morvane
