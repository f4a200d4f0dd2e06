#pragma once
// The parts the "Game" scene is built from; each builds its objects and wires them to the screen.
#include "platform/core/game_object.h"
#include "platform/ui/animation.h"

namespace Morvane {

class GameScreen;

namespace scene {

// A refused press shakes the pressed object sideways. The shake is an animation of its own, so the
// press clip of the first plays alongside it.
inline constexpr const char* kRefusedClip = "refused";
void AddShake(engine::GameObject* obj);
engine::Animation* ShakeOf(engine::GameObject* obj);
// Whether the player asked for high contrast (stronger outlines, the colour-blind-safe suit colours).
bool HighContrast(const GameScreen& screen);

// Quit button, ball row, number board and claims counter, along the top.
void BuildHeader(GameScreen& screen, engine::GameObject* table);
// The player rows' panel on the left and the row template under `templates`.
void BuildPlayers(GameScreen& screen, engine::GameObject* table, engine::GameObject* templates);
// The board of 52 cells, in suit rows.
void BuildBoard(GameScreen& screen, engine::GameObject* table);
// The six target panels under the board.
void BuildTargets(GameScreen& screen, engine::GameObject* table);
// The ball template under `templates`.
void BuildBall(GameScreen& screen, engine::GameObject* templates);
// The pointer, popup, covers and dialogs, drawn over the table in this order.
void BuildOverlays(GameScreen& screen, engine::GameObject* root, engine::GameObject* table);

}  // namespace scene
}  // namespace Morvane
