#pragma once
// The persistent holder's object as the profile layer knows it: the holder with its pictures, clips and
// audio sources, and the profile with its settings. Layers above add what they keep on it.
namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace Morvane {

// The object "DoNotDestroy" with the holder and the profile (settings from the AppConfig service) on
// it, left inactive: the profile loads the stored values when it awakes, which has to wait until the
// caller has added the rest and activates the object.
engine::GameObject* CreatePersistentHolder(engine::Engine& engine);

}  // namespace Morvane
