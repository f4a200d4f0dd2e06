#pragma once
// Builds a ready engine: installs the platform services for a desktop or a headless run and
// registers the app's scenes.
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "profile/app_config.h"

namespace Morvane {

// Services of a headless run: the real store, device, web client, assets and advert networks; recorded
// sound and vibration.
void SetupHeadlessEngine(engine::Engine& engine, const AppConfig& config);
// Services of a desktop run: as headless, with pictures decoded, SDL sound and the browser.
void SetupDesktopEngine(engine::Engine& engine, const AppConfig& config);
// Services of a browser page (a web build): as headless, with pictures decoded, the store synced to
// IndexedDB, the browser's fetch and SDL sound.
void SetupWebEngine(engine::Engine& engine, const AppConfig& config);
// The persistent first scene of every run.
inline constexpr const char* kFirstScene = "Splash";

// The scenes: "Splash" (the first scene: the persistent holder and the splash screen), "Login",
// "Home", "Game", "CardShowcase" and "Showcase".
void RegisterScenes(engine::Engine& engine);
// The first scene, and where it leads: `next` empty lets the splash screen choose "Login" or "Home";
// a scene name opens that scene at once ("Game" through the lobby's balance check).
void StartApp(engine::Engine& engine, const std::string& next);

}  // namespace Morvane
