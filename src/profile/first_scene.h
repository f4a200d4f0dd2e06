#pragma once
// Scene builders of the profile: the first scene's persistent holder, and a showcase of the card
// faces and avatars for looking at the pictures on a desktop.
namespace engine {
class Engine;
}

namespace Morvane {

// The object "DoNotDestroy" with the holder, the profile (settings from the AppConfig service) and the
// table state on it; the first scene of the app builds it.
void BuildPersistentHolder(engine::Engine& engine);

// The four suit pictures with rank labels, a row of small cards at board size, and the ten avatars.
void BuildCardShowcaseScene(engine::Engine& engine);

}  // namespace Morvane
