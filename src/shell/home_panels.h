#pragma once
// The home scene's panels. BuildHomePanels builds each one over the home screen's canvas and sets its
// field on the screen; a panel whose builder isn't called stays null, and every use tests for that.
#include "platform/core/game_object.h"

namespace Morvane {

class HomeScreen;

void BuildHomePanels(HomeScreen& home, engine::GameObject* canvas);

// ---- The panels, one builder each ----
// `createOrJoin`: the lobby; `playConfirmation`: a game against the bots in one step.
void BuildCreateOrJoinPanel(HomeScreen& home, engine::GameObject* canvas);
void BuildPlayConfirmationPanel(HomeScreen& home, engine::GameObject* canvas);
void BuildSettingsPanel(HomeScreen& home, engine::GameObject* canvas);
void BuildHowToPlayPanel(HomeScreen& home, engine::GameObject* canvas);
// `WatchVideo`, `rateUs` and `quitGame`, each with its DialogManager.
void BuildConfirmationDialogs(HomeScreen& home, engine::GameObject* canvas);

}  // namespace Morvane
