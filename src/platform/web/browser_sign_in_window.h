#pragma once
// The window a provider's sign-in page opens in (a tap or click away, so the browser lets it open).
// The provider sends the player back to the game's own address, which hands what it got (its query, or
// its fragment) to the game that opened it and closes (shell.html). The game runs on meanwhile.
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace engine {

using SignInAnswer = std::map<std::string, std::string>;

// The game's own address, where a provider sends the player back.
std::string SignInRedirectUri();

// Opens `url` in the sign-in window; false when the browser would not. `answer` hears, from the browser's
// event loop, the fields the game's address got back, or none when the window was closed first or
// `timeoutSeconds` passed. While `wanted` says no more, the window is closed and nothing is heard.
bool OpenSignInWindow(const std::string& url, double timeoutSeconds, std::function<bool()> wanted,
                      std::function<void(std::optional<SignInAnswer>)> answer);

}  // namespace engine
