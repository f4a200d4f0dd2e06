#pragma once
// A scene as its builder left it, so that a kept scene (Engine::KeepScene) can be entered again without
// being built again: for every object built, its name, active flag, rectangle, parent and children, and a
// copy of each of its components as built (the fields of the component's class, none of its runtime state).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/game_object.h"

namespace engine {

class SceneSnapshot {
public:
    // The state of these roots and everything below them; null when a component can't be copied (its
    // class has no copy constructor), and such a scene is built every time.
    static std::unique_ptr<SceneSnapshot> Take(const std::vector<GameObject*>& roots);

    // Whether `obj` is one of the roots taken.
    bool IsRoot(const GameObject* obj) const;

    // Takes back the parked roots and puts every object and component taken as it was built: what was
    // added since is deleted, what was moved goes back, every component's fields are copied again from
    // the build. The roots come back hidden, in building order, in `roots`; `shown` says which of them the
    // builder left shown. False when something built is gone (destroyed, or moved out of the scene): then
    // everything parked is deleted and the scene must be built again.
    bool Restore(std::vector<std::unique_ptr<GameObject>> parked,
                 std::vector<std::unique_ptr<GameObject>>& roots, std::vector<bool>& shown);

private:
    static constexpr uint32_t kNoParent = ~uint32_t(0);
    struct Entry {
        GameObject* obj = nullptr;
        uint32_t parent = kNoParent;
        std::string name;
        bool activeSelf = true;
        RectTransform rect;
        uint8_t hitSummary = 0;  // GameObject::HitSummary as built
        std::vector<uint32_t> children;
        std::vector<Component*> components;               // the object's own, in order
        std::vector<std::unique_ptr<Component>> asBuilt;  // their copies, taken when built
    };
    // Appends `obj` and its subtree in tree order; false when a component can't be copied.
    bool Add(GameObject* obj, uint32_t parent);
    // Whether the parked trees still hold every object built, where it was built, and nothing else: then
    // nothing needs taking apart (the home screen's play moves nothing in it).
    bool Unmoved(const std::vector<std::unique_ptr<GameObject>>& parked) const;

    std::vector<Entry> entries_;  // in tree order, each root before its subtree
    std::vector<uint32_t> roots_;
    // Restore's scratch: the parked trees taken apart, each object built in its entry's slot, and the
    // objects made since (deleted at the end).
    std::vector<std::unique_ptr<GameObject>> pending_, slots_, since_;
};

}  // namespace engine
