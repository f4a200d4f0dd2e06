#pragma once
// Ref<T>: a reference to a scene object or a component that reads null once its target is gone. Scenes
// come and go under the objects that outlive them (the persistent holder, a sequence that waits), so
// whatever keeps a pointer into a scene keeps a Ref instead and tests it before use.
#include <cassert>
#include <cstddef>
#include <memory>

#include "platform/core/component.h"
#include "platform/core/game_object.h"

namespace engine {

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    // Implicit, so a scene reference is set as a pointer would be: `ref = obj;`.
    Ref(T* target) : target_(target), life_(target ? target->lifetime() : std::weak_ptr<void>{}) {}

    // The target while it exists, else null.
    T* get() const { return life_.expired() ? nullptr : target_; }
    explicit operator bool() const { return get() != nullptr; }
    // Only after a test: reaching through a Ref whose target is gone is a programming error.
    T* operator->() const {
        T* target = get();
        assert(target && "a Ref was used after its target was gone; test it first");
        return target;
    }
    T& operator*() const { return *operator->(); }

    friend bool operator==(const Ref& ref, const T* other) { return ref.get() == other; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }

private:
    T* target_ = nullptr;
    std::weak_ptr<void> life_;
};

}  // namespace engine
