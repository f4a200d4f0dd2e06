#pragma once
// The first scene's content: the persistent holder with everything that lives for the whole run on it.
// It sits in the rooms layer, the lowest one that knows both the profile and the table state.
namespace engine {
class Engine;
}

namespace Morvane {

// The object "DoNotDestroy" with the holder, the profile and the table state on it.
void BuildPersistentHolder(engine::Engine& engine);

}  // namespace Morvane
