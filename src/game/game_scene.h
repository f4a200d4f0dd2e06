#pragma once
// The "Game" scene: the table laid out for a phone on its side (reference 1280×720), wired to its
// GameScreen: ball row, number board, claims counter, player rows, the board of 52 cells, the six
// target panels, the claim popup, the pointer, the waiting cover, the quit confirmation, the settings
// panel, the end-of-game panel with the results dialog, the loading panel and the message box.
#include "rooms/game_context.h"

namespace engine {
class Engine;
}

namespace Morvane {

// `context`: the services the game works with (the holder's, as it has them now, by default).
void BuildGameScene(engine::Engine& engine, const GameContext& context = GameContext::Current());

}  // namespace Morvane
