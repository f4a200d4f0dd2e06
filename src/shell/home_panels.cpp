#include "shell/home_panels.h"

#include "shell/home_screen.h"

namespace Morvane {

void BuildHomePanels(HomeScreen& home, engine::GameObject* canvas) {
    // Drawn in this order: later panels cover earlier ones.
    BuildCreateOrJoinPanel(home, canvas);
    BuildPlayConfirmationPanel(home, canvas);
    BuildSettingsPanel(home, canvas);
    BuildHowToPlayPanel(home, canvas);
    BuildConfirmationDialogs(home, canvas);
}

}  // namespace Morvane
