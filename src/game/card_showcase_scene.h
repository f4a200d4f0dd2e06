#pragma once
// The "CardShowcase" scene: the card faces and avatars laid out for looking at the pictures on a
// desktop, drawn with the game scene's kit so they look as they do in a game.
namespace engine {
class Engine;
}

namespace Morvane {

// The four suit pictures with rank labels, a row of small cards at board size, and the ten avatars.
void BuildCardShowcaseScene(engine::Engine& engine);

}  // namespace Morvane
