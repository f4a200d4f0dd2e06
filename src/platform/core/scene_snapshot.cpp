#include "platform/core/scene_snapshot.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace engine {

std::unique_ptr<SceneSnapshot> SceneSnapshot::Take(const std::vector<GameObject*>& roots) {
    auto snapshot = std::unique_ptr<SceneSnapshot>(new SceneSnapshot());
    for (GameObject* root : roots) {
        snapshot->roots_.push_back(uint32_t(snapshot->entries_.size()));
        if (!snapshot->Add(root, kNoParent)) return nullptr;
    }
    return snapshot;
}

bool SceneSnapshot::Add(GameObject* obj, uint32_t parent) {
    const uint32_t index = uint32_t(entries_.size());
    entries_.emplace_back();
    {
        Entry& e = entries_.back();
        e.obj = obj;
        e.parent = parent;
        e.parentObj = parent == kNoParent ? nullptr : entries_[parent].obj;
        e.name = obj->name_;
        e.activeSelf = obj->activeSelf_;
        e.rect = obj->rect;
        // Worked out as built for every object, hidden ones too: no entry, and no panel shown in play,
        // then walks its subtree for the first press.
        e.hitSummary = obj->HitSummary();
        e.components.reserve(obj->components_.size());
        e.asBuilt.reserve(obj->components_.size());
        for (auto& c : obj->components_) {
            if (c->destroyed_ || !c->cloner_ || !c->reviver_) return false;
            e.components.push_back(c.get());
            e.asBuilt.push_back(c->cloner_(*c));
            c->keptInSnapshot_ = true;
        }
    }
    obj->snapshotIndex_ = index;
    obj->reshaped_ = false;
    obj->renamed_ = false;
    for (auto& child : obj->children_) {
        if (child->destroyed_) return false;
        entries_[index].children.push_back(uint32_t(entries_.size()));
        if (!Add(child.get(), index)) return false;
    }
    return true;
}

bool SceneSnapshot::IsRoot(const GameObject* obj) const {
    const uint32_t i = obj->snapshotIndex_;
    return i < entries_.size() && entries_[i].obj == obj && entries_[i].parent == kNoParent;
}

bool SceneSnapshot::ChildrenAsBuilt(const Entry& e) const {
    const auto& children = e.obj->children_;
    if (children.size() != e.children.size()) return false;
    // The index tells a built object from a new one made where a destroyed one was.
    for (size_t k = 0; k < children.size(); ++k) {
        const GameObject* child = children[k].get();
        if (child != entries_[e.children[k]].obj || child->snapshotIndex_ != e.children[k]) return false;
    }
    return true;
}

void SceneSnapshot::Loosen(std::unique_ptr<GameObject> obj) {
    const uint32_t i = obj->snapshotIndex_;
    if (i < entries_.size() && entries_[i].obj == obj.get() && !slots_[i]) {
        // Built, and moved or among moved siblings: it waits in its slot for its parent.
        slots_[i] = std::move(obj);
        return;
    }
    // Made since: whatever built lies below it is taken out before it goes (its hooks have run).
    for (auto& child : obj->children_) Loosen(std::move(child));
    obj->children_.clear();
    since_.push_back(std::move(obj));
}

bool SceneSnapshot::ComponentsAsBuilt(const Entry& e) const {
    auto& components = e.obj->components_;
    const auto asBuilt = [&] {
        if (components.size() != e.components.size()) return false;
        for (size_t k = 0; k < components.size(); ++k)
            if (components[k].get() != e.components[k]) return false;
        return true;
    };
    if (asBuilt()) return true;
    // Components added since the build go; every component built must still be there, in order.
    std::erase_if(components, [](const auto& c) { return !c->keptInSnapshot_; });
    return asBuilt();
}

void SceneSnapshot::Park(Engine& engine, std::unique_ptr<GameObject> root,
                         const std::vector<GameObject*>& subtree) {
    slots_.resize(entries_.size());
    changed_.clear();
    // Every object the root holds is alive here: the built ones are put back as built in place, those
    // made since go with what holds them. Only an object whose children or components the engine saw
    // change is compared with the build, and only the children of one that differs are taken out (balls
    // and rows come and go under a few parents; the rest of the tree stays as it is).
    for (GameObject* obj : subtree) {
        const uint32_t i = obj->snapshotIndex_;
        // The index tells a built object from a new one made where a destroyed one was.
        if (i >= entries_.size() || entries_[i].obj != obj) continue;
        const Entry& e = entries_[i];
        ++found_;
        // Off the engine's lists (those made since leave them as they are deleted).
        for (auto& c : obj->components_) engine.UnregisterComponent(c.get());
        if (!intact_) continue;  // all of it is deleted on entry
        if (obj->reshaped_) {
            if (!ChildrenAsBuilt(e)) changed_.push_back(i);
            obj->ForgetLookups();
            obj->reshaped_ = false;  // its children are put back on entry, without changing this
            // A built component gone: none of its copies is put back, and the scene is built again.
            intact_ = ComponentsAsBuilt(e);
            if (!intact_) continue;
        }
        if (obj->renamed_) {
            obj->name_ = e.name;
            obj->renamed_ = false;
        }
        // Every root comes back hidden, so nothing is active in the hierarchy until it is shown.
        obj->activeSelf_ = e.parentObj && e.activeSelf;
        obj->activeInHierarchy_ = false;
        obj->rect = e.rect;
        obj->parent_ = e.parentObj;
        if (obj->token_) obj->token_.reset();
        obj->hitSummary_ = e.hitSummary;  // every object is as built again
        // Each component in place, so whatever points at it still does; it reads as destroyed until the
        // scene is entered again.
        for (size_t k = 0; k < e.components.size(); ++k) {
            Component* c = e.components[k];
            c->reviver_(*c, *e.asBuilt[k]);
            c->destroyed_ = true;
        }
    }
    for (uint32_t i : changed_) {
        auto& children = entries_[i].obj->children_;
        for (auto& child : children) Loosen(std::move(child));
        children.clear();
        rebuilt_.push_back(i);
    }
    since_.clear();
    slots_[root->snapshotIndex_] = std::move(root);
}

void SceneSnapshot::Discard() {
    // What is still attached goes with its slot's object.
    slots_.clear();
    rebuilt_.clear();
    found_ = 0;
    intact_ = true;
}

bool SceneSnapshot::Restore(std::vector<std::unique_ptr<GameObject>>& roots, std::vector<bool>& shown) {
    if (!intact_ || found_ != entries_.size()) {
        Discard();
        return false;
    }
    for (uint32_t i : rebuilt_) {
        const Entry& e = entries_[i];
        e.obj->children_.reserve(e.children.size());
        for (uint32_t child : e.children) e.obj->children_.push_back(std::move(slots_[child]));
    }
    rebuilt_.clear();
    found_ = 0;
    // Every built object is in the tree again, so every entry may be reached.
    for (const Entry& e : entries_) {
        e.obj->destroyed_ = false;
        for (Component* c : e.components) c->destroyed_ = false;
    }
    for (uint32_t r : roots_) {
        shown.push_back(entries_[r].activeSelf);
        roots.push_back(std::move(slots_[r]));
    }
    return true;
}

}  // namespace engine
