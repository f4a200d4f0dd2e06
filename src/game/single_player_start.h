#pragma once
// Starting a game against the bots as the lobby does (balance check, stake of level × 3000, play type
// Play, then "Game"), and the one way every game screen goes "home".
#include "rooms/game_context.h"

namespace Morvane {

class GameManager;

// Refuses with the message box when the balance can't cover the stake; true when the game is loading.
bool StartSinglePlayerGame(GameManager& from, const GameContext& context = GameContext::Current());
// Loads "Home" behind the shared loading panel; a game is started only from there.
void GoHome(GameManager& from);

}  // namespace Morvane
