#pragma once
// SplashScreen: the first scene's screen: a progress bar while the first real screen loads, the
// login scene for a signed-out player and the home scene otherwise; the display never sleeps.
#include "profile/game_manager.h"

namespace Morvane {

class SplashScreen : public GameManager {
public:
    Image* fillImage = nullptr;
    Text* fillPercent = nullptr;

    static constexpr float kWaitSeconds = 1.0f;

protected:
    void Start() override;
};

}  // namespace Morvane
