#pragma once
// The results dialog's scene content: the six hand panels, the player list and its row template,
// the winnings and balance lines, the celebration effect and the home button, wired to a ResultDialog.
namespace engine {
class GameObject;
}

namespace Morvane {

// Fills `parent` (the results child of the end-of-game panel) and puts the ResultDialog on it.
void BuildResultDialog(engine::GameObject* parent);

}  // namespace Morvane
