#pragma once
// A message box from the desktop itself, for what stops the app before its window opens.
#include <string>

namespace engine {

// Shows `text` in the system's message box and waits for the player to close it; false when the desktop
// has none to show (no display, the dummy video driver).
bool ShowErrorBox(const std::string& title, const std::string& text);

}  // namespace engine
