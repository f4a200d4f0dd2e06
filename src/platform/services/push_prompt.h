#pragma once
// The question the desktop push client asks before it listens for notifications, drawn in the game's
// own window as a phone's system prompt would be: "PushPrompt" over everything, kept across scene
// switches, with the buttons "Allow" and "NotNow"; the back key answers as "NotNow" does.
#include <functional>
#include <string>

namespace engine {

class Engine;

// Shows the prompt; `answer` gets the player's choice once, and the prompt goes with it.
void ShowPushPrompt(Engine& engine, const std::string& appName, std::function<void(bool allowed)> answer);

}  // namespace engine
