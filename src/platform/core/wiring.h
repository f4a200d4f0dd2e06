#pragma once
// Wired: the one test of a scene reference the code relies on. A missing one is a mistake in a scene
// builder, so it fails loudly: an assert in debug builds, an error in the log in release builds (where
// the caller backs out instead of crashing).
#include <cassert>
#include <string>

#include "platform/core/log.h"

namespace engine {

// True when `object` is there; `what` names the reference in the message ("GameScreen.claimWinner").
template <typename T>
bool Wired(const T* object, const char* what) {
    if (object) return true;
    Log::Error(std::string("Scene wiring: ") + what + " is missing");
    assert(!"a scene object the code relies on is missing; see the log");
    return false;
}

}  // namespace engine
