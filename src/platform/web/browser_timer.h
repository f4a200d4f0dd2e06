#pragma once
// A one-shot timer of the page's event loop: the browser has no thread to wait on.
#include <functional>

namespace engine {

// Runs `fn` once, `seconds` from now, from the browser's event loop. Whatever it touches must be held
// by the function itself (a weak pointer to check): nothing cancels it.
void RunLater(double seconds, std::function<void()> fn);

}  // namespace engine
