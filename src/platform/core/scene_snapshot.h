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
    // Whether an object reached alive still has exactly its children as built.
    bool ChildrenAsBuilt(const Entry& e) const;
    // Takes a child out of a parent that changed: a built object goes to its slot, one made since is
    // taken apart (the built objects below it go to their slots) and kept for deleting.
    void Loosen(std::unique_ptr<GameObject> obj);
    // Deletes the components an object reached alive got since; false when one built is gone.
    bool ComponentsAsBuilt(const Entry& e) const;
    // Puts an object reached alive and its components back as built, hidden.
    void Reset(const Entry& e) const;

    std::vector<Entry> entries_;  // in tree order, each root before its subtree
    std::vector<uint32_t> roots_;
    // Restore's scratch: the built objects taken out, each in its entry's slot; the entries found alive,
    // in the order reached; those whose children are put back; and the objects made since (deleted at
    // the end).
    std::vector<std::unique_ptr<GameObject>> slots_, since_;
    std::vector<uint32_t> reached_, rebuilt_;
};

}  // namespace engine
