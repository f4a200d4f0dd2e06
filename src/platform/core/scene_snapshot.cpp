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

bool SceneSnapshot::Unmoved(const std::vector<std::unique_ptr<GameObject>>& parked) const {
    if (parked.size() != roots_.size()) return false;
    for (size_t r = 0; r < roots_.size(); ++r)
        if (parked[r].get() != entries_[roots_[r]].obj) return false;
    // In tree order each object is reached from its parent, already found as built, before it is looked
    // at; the index tells a built object from a new one made where a destroyed one was.
    for (const Entry& e : entries_) {
        const auto& children = e.obj->children_;
        if (children.size() != e.children.size()) return false;
        for (size_t k = 0; k < children.size(); ++k) {
            const GameObject* child = children[k].get();
            if (child != entries_[e.children[k]].obj || child->snapshotIndex_ != e.children[k]) return false;
        }
    }
    return true;
}

bool SceneSnapshot::Restore(std::vector<std::unique_ptr<GameObject>> parked,
                            std::vector<std::unique_ptr<GameObject>>& roots, std::vector<bool>& shown) {
    // The lists are kept between entries to reuse their storage.
    slots_.clear();
    slots_.resize(entries_.size());
    size_t found = 0;
    const bool unmoved = Unmoved(parked);
    if (unmoved) {
        for (size_t r = 0; r < roots_.size(); ++r) slots_[roots_[r]] = std::move(parked[r]);
        found = entries_.size();
    } else {
        // Take the trees apart: every object built goes to its slot, everything made since is deleted at
        // the end (its hooks ran when the scene was parked).
        pending_.clear();
        for (auto& root : parked) pending_.push_back(std::move(root));
        while (!pending_.empty()) {
            std::unique_ptr<GameObject> obj = std::move(pending_.back());
            pending_.pop_back();
            for (auto& child : obj->children_) pending_.push_back(std::move(child));
            obj->children_.clear();
            const uint32_t i = obj->snapshotIndex_;
            if (i < entries_.size() && entries_[i].obj == obj.get() && !slots_[i]) {
                slots_[i] = std::move(obj);
                ++found;
            } else {
                since_.push_back(std::move(obj));
            }
        }
    }
    bool intact = found == entries_.size();
    for (size_t i = 0; intact && i < entries_.size(); ++i) {
        auto& components = entries_[i].obj->components_;
        // Components added since the build go; every component built must still be there, in order.
        components.erase(std::remove_if(components.begin(), components.end(),
                                        [](const auto& c) { return !c->keptInSnapshot_; }),
                         components.end());
        intact = std::equal(components.begin(), components.end(), entries_[i].components.begin(),
                            entries_[i].components.end(),
                            [](const auto& live, Component* built) { return live.get() == built; });
    }
    if (!intact) {
        slots_.clear();
        since_.clear();
        return false;
    }

    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        GameObject* obj = e.obj;
        if (obj->name_ != e.name) obj->name_ = e.name;
        obj->activeSelf_ = e.parent == kNoParent ? false : e.activeSelf;
        obj->rect = e.rect;
        obj->destroyed_ = false;
        obj->parent_ = e.parent == kNoParent ? nullptr : entries_[e.parent].obj;
        obj->ForgetLookups();
        obj->hitSummary_ = e.hitSummary;  // every object is as built again
        for (size_t k = 0; k < e.components.size(); ++k)
            e.components[k]->reviver_(*e.components[k], *e.asBuilt[k]);
        if (unmoved) continue;
        obj->children_.reserve(e.children.size());
        for (uint32_t child : e.children) obj->children_.push_back(std::move(slots_[child]));
    }
    for (uint32_t r : roots_) {
        shown.push_back(entries_[r].activeSelf);
        roots.push_back(std::move(slots_[r]));
        roots.back()->UpdateActiveFlags();
    }
    since_.clear();
    return true;
}

}  // namespace engine
