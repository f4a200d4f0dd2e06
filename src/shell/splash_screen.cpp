/*
 * Chooses the first real screen from the stored login, treating a missing profile as signed out,
 * and loads it behind the progress bar.
 */
#include "shell/splash_screen.h"

#include "platform/core/engine.h"
#include "profile/player_info.h"

namespace Morvane {

void SplashScreen::Start() {
    auto& engine = gameObject()->engine();
    const bool signedOut = !PlayerInfo::Instance || PlayerInfo::Instance->login() == 0;
    LoadScene(signedOut ? "Login" : "Home", nullptr, kWaitSeconds, fillImage, fillPercent);
    engine.input.neverSleep = true;
}

}  // namespace Morvane
