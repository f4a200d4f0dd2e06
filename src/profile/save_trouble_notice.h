#pragma once
// Tells the player once when progress can't be saved (the data folder can't be written, the disk fails):
// the shared message box says so and names the folder. Lives on the persistent holder; the log says it
// once too, from the store.
#include <string>

#include "profile/game_manager.h"

namespace Morvane {

class SaveTroubleNotice : public GameManager {
public:
    // The message box text for a store kept in `where`.
    static std::string Text(const std::string& where);

protected:
    // Listens to the store, and looks at once: the profile's first writes come before this awakes.
    void Awake() override;
    void OnDestroy() override;

private:
    // Shows the box when a scene has one and nothing is loading over it; otherwise tries again shortly.
    void Tell();

    bool told_ = false;
    int listenerId_ = 0;
};

}  // namespace Morvane
