#include "platform/core/scene_snapshot.h"

#include <algorithm>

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
        // Built, and moved or among moved siblings: it waits in its slot for its parent, and its own
        // children are looked at in turn.
        slots_[i] = std::move(obj);
        reached_.push_back(i);
        return;
    }
    // Made since: whatever built lies below it is taken out before it goes (its hooks ran at parking).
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

void SceneSnapshot::Reset(const Entry& e) const {
    GameObject* obj = e.obj;
    if (obj->renamed_) {
        obj->name_ = e.name;
        obj->renamed_ = false;
    }
    // Every root comes back hidden, so nothing is active in the hierarchy until it is shown.
    obj->activeSelf_ = e.parent == kNoParent ? false : e.activeSelf;
    obj->activeInHierarchy_ = false;
    obj->rect = e.rect;
    obj->destroyed_ = false;
    obj->reshaped_ = false;  // its children are put back after it, without changing this
    obj->parent_ = e.parent == kNoParent ? nullptr : entries_[e.parent].obj;
    obj->ForgetLookups();
    obj->hitSummary_ = e.hitSummary;  // every object is as built again
    for (size_t k = 0; k < e.components.size(); ++k)
        e.components[k]->reviver_(*e.components[k], *e.asBuilt[k]);
}

bool SceneSnapshot::Restore(std::vector<std::unique_ptr<GameObject>> parked,
                            std::vector<std::unique_ptr<GameObject>>& roots, std::vector<bool>& shown) {
    // The lists are kept between entries to reuse their storage.
    // Every slot was emptied by the last entry that succeeded (a failed one cleared them all).
    slots_.resize(entries_.size());
    reached_.clear();
    rebuilt_.clear();
    for (auto& root : parked) {
        const uint32_t i = root->snapshotIndex_;
        reached_.push_back(i);
        slots_[i] = std::move(root);
    }
    // From the roots down, only objects known to be alive are looked at. Only one whose children or
    // components the engine saw change is compared with the build, and only the children of one that
    // differs are taken out and put back (balls and rows come and go under a few parents; the rest of
    // the tree stays as it is). Each is reset as it is reached: should something built turn out to be
    // gone, all of it is deleted.
    bool intact = true;
    for (size_t next = 0; intact && next < reached_.size(); ++next) {
        const Entry& e = entries_[reached_[next]];
        const bool reshaped = e.obj->reshaped_;
        if (!reshaped || ChildrenAsBuilt(e)) {
            reached_.insert(reached_.end(), e.children.begin(), e.children.end());
        } else {
            rebuilt_.push_back(reached_[next]);
            auto& children = e.obj->children_;
            for (auto& child : children) Loosen(std::move(child));
            children.clear();
        }
        intact = !reshaped || ComponentsAsBuilt(e);
        if (intact) Reset(e);
    }
    if (!intact || reached_.size() != entries_.size()) {
        // What is still attached goes with its slot's object.
        slots_.clear();
        since_.clear();
        return false;
    }
    for (uint32_t i : rebuilt_) {
        const Entry& e = entries_[i];
        e.obj->children_.reserve(e.children.size());
        for (uint32_t child : e.children) e.obj->children_.push_back(std::move(slots_[child]));
    }
    for (uint32_t r : roots_) {
        shown.push_back(entries_[r].activeSelf);
        roots.push_back(std::move(slots_[r]));
    }
    since_.clear();
    return true;
}

}  // namespace engine
