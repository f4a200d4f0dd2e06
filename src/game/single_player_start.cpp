/*
 * Starts a bot game or goes home through the caller's own scene loading, after putting the play
 * type and stake in shared state.
 */
#include "game/single_player_start.h"

#include "platform/core/engine.h"
#include "profile/do_not_destroy.h"
#include "profile/game_manager.h"
#include "profile/player_info.h"
#include "rooms/server_code.h"

namespace Morvane {

bool StartSinglePlayerGame(GameManager& from, const GameContext& context) {
    PlayerInfo* profile = context.profile();
    ServerCode* table = context.table();
    // Both refusals come before the writes below, so they leave play type and stake unchanged.
    if (!profile || !table) return false;
    int32_t stake = from.GameStake();
    if (!from.CheckBalance(stake)) return false;
    // Set before the load: a drawn card schedules the bots' claim check only under this play type.
    profile->playType = PlayType::Play;
    table->bootAmount = stake;
    from.LoadScene("Game", DoNotDestroy::SharedLoadingPanel(), 1.0f, nullptr, nullptr);
    return true;
}

void GoHome(GameManager& from) {
    from.LoadScene("Home", DoNotDestroy::SharedLoadingPanel(), 0.0f, nullptr, nullptr);
}

}  // namespace Morvane
