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

class Engine;

class SceneSnapshot {
public:
    // The state of these roots and everything below them; null when a component can't be copied (its
    // class has no copy constructor), and such a scene is built every time.
    static std::unique_ptr<SceneSnapshot> Take(const std::vector<GameObject*>& roots);

    // Whether `obj` is one of the roots taken.
    bool IsRoot(const GameObject* obj) const;

    // Takes a root whose hooks have run as the scene was left (`subtree`: it and everything below it, in
    // tree order) and puts every object and component built below it back as built, hidden, there and
    // then: components added since are deleted, every component's fields are copied again from the build,
    // objects made since are deleted, and the children of a parent that changed are taken out to be put
    // back in their places when the scene is entered. Until then every object and component reads as
    // destroyed, as when the scene was left.
    void Park(Engine& engine, std::unique_ptr<GameObject> root, const std::vector<GameObject*>& subtree);
    // Whether a root has been parked since the scene was last built or entered.
    bool HasParked() const { return found_ > 0; }
    // Puts the parked roots back together as built. The roots come back hidden, in building order, in
    // `roots`; `shown` says which of them the builder left shown. False when something built is gone
    // (destroyed, or moved out of the scene): then everything parked is deleted and the scene must be
    // built again.
    bool Restore(std::vector<std::unique_ptr<GameObject>>& roots, std::vector<bool>& shown);

private:
    static constexpr uint32_t kNoParent = ~uint32_t(0);
    struct Entry {
        GameObject* obj = nullptr;
        uint32_t parent = kNoParent;
        GameObject* parentObj = nullptr;  // the parent's object, none for a root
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
    // Whether a built object being parked still has exactly its children as built.
    bool ChildrenAsBuilt(const Entry& e) const;
    // Takes a child out of a parent that changed: a built object goes to its slot, one made since is
    // taken apart (the built objects below it go to their slots) and kept for deleting.
    void Loosen(std::unique_ptr<GameObject> obj);
    // Deletes the components a built object got since; false when one built is gone.
    bool ComponentsAsBuilt(const Entry& e) const;
    // Deletes everything parked.
    void Discard();

    std::vector<Entry> entries_;  // in tree order, each root before its subtree
    std::vector<uint32_t> roots_;
    // What is parked: the built objects taken out (the roots, and the children of parents that changed),
    // each in its entry's slot; the parents whose children are put back on entry; how many built objects
    // the parked roots held; and whether every built component was still there.
    std::vector<std::unique_ptr<GameObject>> slots_;
    std::vector<uint32_t> rebuilt_;
    size_t found_ = 0;
    bool intact_ = true;
    // Park's scratch: the objects made since, deleted once the built ones are out of them.
    std::vector<std::unique_ptr<GameObject>> since_;
    std::vector<uint32_t> changed_;
};

}  // namespace engine
