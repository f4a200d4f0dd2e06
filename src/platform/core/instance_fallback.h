#pragma once
// Keeps a static `Instance` on the newest live component of a kind and, when that one goes, hands it
// back to the one before it (a reloaded first scene briefly makes a second holder that removes itself).
#include <memory>

#include "platform/core/game_object.h"

namespace engine {

template <typename T>
class InstanceFallback {
public:
    // In Awake: `instance` becomes `self`, remembering the one it replaces.
    void Claim(T*& instance, T* self) {
        if (instance && instance != self) {
            previous_ = instance;
            previousLife_ = instance->gameObject()->lifetime();
        }
        instance = self;
    }
    // In OnDestroy: back to the replaced one while it lives, else null.
    void Release(T*& instance, T* self) {
        if (instance != self) return;
        bool alive = previous_ && !previousLife_.expired() && !previous_->destroyed();
        instance = alive ? previous_ : nullptr;
    }

private:
    T* previous_ = nullptr;
    std::weak_ptr<void> previousLife_;
};

}  // namespace engine
