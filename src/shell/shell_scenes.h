#pragma once
// Scene builders of the app shell: the first scene (the persistent holder, the sign-in service and
// the splash screen), "Login" and "Home".
namespace engine {
class Engine;
}

namespace Morvane {

void BuildSplashScene(engine::Engine& engine);
void BuildLoginScene(engine::Engine& engine);
// The header, the play area, the row of feature tiles, the panels, the message box and the loading
// panel, wired to a HomeScreen.
void BuildHomeScene(engine::Engine& engine);

}  // namespace Morvane
