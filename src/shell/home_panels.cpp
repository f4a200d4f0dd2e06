/*
 * Assembles the home scene's panels on one canvas; some builders return their panel to be stored
 * here, while others receive the screen and set its field themselves.
 */
#include "shell/home_panels.h"

#include "profile/daily_bonus.h"
#include "profile/fortune_wheel_manager.h"
#include "profile/my_achievements.h"
#include "profile/my_coin_history.h"
#include "shell/home_screen.h"
#include "shell/player_info_popup.h"
#include "shell/player_waiting.h"

namespace Morvane {

// BuildHomeScene calls this before it activates the root, so the fields are set when the screen
// awakes. A new panel that the back key should close also needs a place in the list in
// HomeScreen::Update.
void BuildHomePanels(HomeScreen& home, engine::GameObject* canvas) {
    // Drawn in this order: later panels cover earlier ones.
    BuildCreateOrJoinPanel(home, canvas);
    home.playerWaiting = BuildPlayerWaiting(canvas).panel;
    home.playerProfile = BuildPlayerProfile(canvas).panel;
    BuildPlayConfirmationPanel(home, canvas);
    BuildSettingsPanel(home, canvas);
    home.coinHistory = BuildCoinHistory(canvas).panel;
    home.achievement = BuildAchievements(canvas).panel;
    home.dailySpin = BuildFortuneWheel(canvas).panel;
    home.dailyBonus = BuildDailyBonus(canvas).panel;
    BuildHowToPlayPanel(home, canvas);
    BuildConfirmationDialogs(home, canvas);
}

}  // namespace Morvane
