/*
 * Moves between the home and game scenes: StartSinglePlayerGame hands the play type and stake over
 * through two singletons before it loads the scene.
 */
#include "game/single_player_start.h"

#include "platform/core/engine.h"
#include "profile/do_not_destroy.h"
#include "profile/game_manager.h"
#include "profile/player_info.h"
#include "rooms/server_code.h"

namespace Morvane {

bool StartSinglePlayerGame(GameManager& from) {
    if (!PlayerInfo::Instance || !ServerCode::Instance) return false;
    int32_t stake = from.GameStake();
    // Checked before either singleton is written, so a refused start changes neither play type nor
    // boot amount.
    if (!from.CheckBalance(stake)) return false;
    PlayerInfo::Instance->playType = PlayType::Play;
    ServerCode::Instance->bootAmount = stake;
    from.LoadScene("Game", DoNotDestroy::SharedLoadingPanel(), 1.0f, nullptr, nullptr);
    return true;
}

void GoHome(GameManager& from) {
    from.LoadScene("Home", DoNotDestroy::SharedLoadingPanel(), 0.0f, nullptr, nullptr);
}

}  // namespace Morvane
