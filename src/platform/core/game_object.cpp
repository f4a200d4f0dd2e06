/*
 * Keeps the scene tree consistent while objects are moved, shown, hidden, cloned and torn down,
 * and answers name, geometry and hit-test queries over it. A parent owns its children through
 * unique_ptr and the engine owns the roots, while parent_ is a plain back pointer. SetActive and
 * SetParent follow one order: tell the engine, drop hit summaries that may go stale, change the
 * state, refresh the active flags of the whole subtree, and only then run component hooks, which
 * may themselves change the tree. World geometry is not cached: it is composed from the root's
 * frame downwards at each query.
 */
#include "platform/core/game_object.h"

#include <algorithm>

#include "platform/core/block_pool.h"
#include "platform/core/engine.h"

namespace engine {

namespace {
// The pivot is a fraction of the rectangle: {100, 50, 200, 80} with pivot (0.5, 0.5) gives (200,
// 90).
Vec2 PivotPoint(const Rect& r, Vec2 pivot) {
    return {r.x + r.w * pivot.x, r.y + r.h * pivot.y};
}
}  // namespace

void* GameObject::operator new(std::size_t size) {
    return BlockPool::Allocate(size);
}
void GameObject::operator delete(void* p, std::size_t size) noexcept {
    BlockPool::Free(p, size);
}

GameObject::GameObject(Engine* engine, std::string name) : engine_(engine), name_(std::move(name)) {}

GameObject::~GameObject() {
    // Children first, then our components, without hooks: Engine::DestroyNow ran them already.
    children_.clear();
    // Two passes: every component is unregistered and loses its routines while its neighbours are
    // still alive, and only then is any of them freed.
    for (auto& c : components_) {
        engine_->UnregisterComponent(c.get());
        c->DropRoutines();
    }
    components_.clear();
}

void GameObject::UpdateActiveFlags() {
    const bool active = activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    // Stopping here relies on the flags below already agreeing with our old value, so each path
    // that changes activeSelf_ or parent_ has to call this.
    if (active == activeInHierarchy_) return;
    activeInHierarchy_ = active;
    for (auto& ch : children_) ch->UpdateActiveFlags();
}

void GameObject::ForgetHitSummary() {
    hitSummary_ = 0;
    ForgetHitSummaryAbove();
}

void GameObject::ForgetHitSummaryAbove() {
    // A known summary without targets added nothing to the parent's, so the ancestors stay right.
    // An unknown one (0) must climb, which is why ForgetHitSummary clears ours first.
    if (hitSummary_ && !(hitSummary_ & (kHitTarget | kHitTargetBelow))) return;
    // Above an unknown summary is either another unknown one or, for a hidden object, one that
    // doesn't depend on it: the climb ends at the first.
    for (GameObject* o = parent_; o && o->hitSummary_; o = o->parent_) o->hitSummary_ = 0;
}

uint8_t GameObject::WorkOutHitSummary() const {
    using Part = Component::HitPart;
    // The first graphic, group and mask count, as GetComponent finds them.
    const Component *graphic = nullptr, *group = nullptr, *mask = nullptr;
    for (auto& c : components_) {
        if (c->destroyed_) continue;
        switch (c->hitPart()) {
            case Part::Graphic:
            case Part::Target:
                // Graphics and targets share one slot: a plain graphic listed first keeps a later
                // target from counting, even if that first graphic is disabled.
                if (!graphic) graphic = c.get();
                break;
            case Part::Group:
                if (!group) group = c.get();
                break;
            case Part::Mask:
                if (!mask) mask = c.get();
                break;
            case Part::None:
                break;
        }
    }
    // Zero stands for unknown, so this bit keeps "nothing here takes presses" (1) apart from it.
    // An object with its own target and another below it gets at least 1 + 2 + 4 = 7.
    uint8_t s = kHitKnown;
    if (graphic && graphic->enabled_ && graphic->hitPart() == Part::Target) s |= kHitTarget;
    // No early exit once kHitTargetBelow is set: HitSummary() has to run on every active child,
    // because a known summary promises known ones there and ForgetHitSummaryAbove stops its climb
    // on that promise.
    for (auto& child : children_)
        if (child->activeSelf_ && !child->destroyed_ &&
            (child->HitSummary() & (kHitTarget | kHitTargetBelow)))
            s |= kHitTargetBelow;
    // Groups and masks only matter on the way to a target.
    if (s & (kHitTarget | kHitTargetBelow)) {
        if (group && group->enabled_) s |= kHitGroup;
        if (mask && mask->enabled_) s |= kHitMask;
    }
    hitSummary_ = s;
    return s;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    engine_->ChildrenChanged(parent_);
    ForgetHitSummaryAbove();
    bool wasActive = activeInHierarchy_;
    activeSelf_ = active;
    // Every flag below us is right before any hook runs.
    UpdateActiveFlags();
    // Under an inactive parent only activeSelf_ changes; the hierarchy flag stays false and no
    // hooks run.
    if (wasActive != activeInHierarchy_) PropagateActive(activeInHierarchy_);
}

void GameObject::PropagateActive(bool nowActive) {
    // A destroyed object is not woken again, but deactivation still passes through so that its
    // coroutines stop.
    if (destroyed_ && nowActive) return;
    // Hooks may create children or components: walk a snapshot. The snapshots of nested walks
    // stack up on the engine's lists (by index, as they may grow), so showing a big tree
    // allocates nothing.
    auto& comps = engine_->activeWalkComponents_;
    const size_t firstComp = comps.size();
    for (auto& c : components_) comps.push_back(c.get());
    // The end is fixed before any hook runs. Nested walks push past it and shrink the list back,
    // and a component added by a hook is started by Attach instead.
    const size_t endComp = comps.size();
    for (size_t i = firstComp; i < endComp; ++i) {
        Component* c = comps[i];
        if (c->destroyed_) continue;
        if (nowActive) c->RunAwakeIfNeeded();
        if (!nowActive) c->StopAllCoroutines();  // deactivating an object ends its sequences
        c->ActiveChanged(nowActive);
    }
    comps.resize(firstComp);
    auto& kids = engine_->activeWalkObjects_;
    const size_t firstKid = kids.size();
    for (auto& ch : children_) kids.push_back(ch.get());
    const size_t endKid = kids.size();
    // A child that is off itself was inactive before and still is, so its subtree has nothing to
    // hear.
    for (size_t i = firstKid; i < endKid; ++i)
        if (kids[i]->activeSelf_) kids[i]->PropagateActive(nowActive);
    kids.resize(firstKid);
}

GameObject* GameObject::root() {
    GameObject* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

int GameObject::siblingIndex() const {
    if (!parent_) return 0;
    auto& sib = parent_->children_;
    for (size_t i = 0; i < sib.size(); ++i)
        if (sib[i].get() == this) return int(i);
    return 0;
}

void GameObject::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& sib = parent_->children_;
    int from = siblingIndex();
    // The index is the final position, after removal: moving A to 2 in [A, B, C, D] leaves [B, C,
    // D], then gives [B, C, A, D]. The largest allowed index, size - 1, equals the end of the
    // shortened list, so the insert stays in range.
    index = std::clamp(index, 0, int(sib.size()) - 1);
    engine_->ChildrenChanged(parent_);
    parent_->reshaped_ = true;
    auto self = std::move(sib[from]);
    sib.erase(sib.begin() + from);
    sib.insert(sib.begin() + index, std::move(self));
}

GameObject* GameObject::CreateChild(std::string name) {
    return engine_->Create(std::move(name), this);
}

// Hands ownership to the caller, who must store it or the object is deleted. Active flags are left
// as they were for the caller to refresh. Null means the object was in neither its parent's list
// nor the roots, and parent_ is then unchanged.
std::unique_ptr<GameObject> GameObject::DetachFromParent() {
    auto& list = parent_ ? parent_->children_ : engine_->roots_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == this) {
            auto owned = std::move(*it);
            list.erase(it);
            if (parent_) parent_->reshaped_ = true;
            parent_ = nullptr;
            return owned;
        }
    return nullptr;
}

void GameObject::SetParent(GameObject* parent) {
    if (parent == parent_) return;
    for (GameObject* p = parent; p; p = p->parent_)
        assert(p != this && "an object cannot become its own descendant");
    bool wasActive = activeInHierarchy();
    engine_->ChildrenChanged(parent_);
    engine_->ChildrenChanged(parent);
    // Called once on each side of the move, since it climbs through parent_: here for the old
    // ancestors, below for the new ones.
    ForgetHitSummaryAbove();
    auto owned = DetachFromParent();
    if (!owned) return;
    parent_ = parent;
    ForgetHitSummaryAbove();
    if (parent) {
        parent->reshaped_ = true;
        parent->children_.push_back(std::move(owned));
    } else {
        engine_->roots_.push_back(std::move(owned));
    }
    UpdateActiveFlags();
    if (wasActive != activeInHierarchy_) PropagateActive(activeInHierarchy_);
}

// Only the first live child matching each part is followed, with no backtracking to a later child
// of the same name. "A/B" takes "A", leaves "B", then ends on an empty rest. An empty path gives
// null rather than this object.
GameObject* GameObject::Find(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty() && cur) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (auto& ch : cur->children_)
            if (ch->name_ == part && !ch->destroyed_) {
                next = ch.get();
                break;
            }
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<GameObject*>(cur == this ? nullptr : cur);
}

GameObject* GameObject::FindDeep(std::string_view name) const {
    for (auto& ch : children_) {
        if (ch->destroyed_) continue;
        // A child is tested before its own subtree, and its subtree before the next sibling. A
        // destroyed child is skipped with everything under it.
        if (ch->name_ == name) return ch.get();
        if (auto* found = ch->FindDeep(name)) return found;
    }
    return nullptr;
}

std::string GameObject::path() const {
    std::string p = name_;
    for (const GameObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
    return p;
}

GameObject::Frame GameObject::ScreenFrame(const Engine& engine) {
    Frame f;
    f.w = float(engine.input.screenWidth);
    f.h = float(engine.input.screenHeight);
    return f;
}

GameObject::Frame GameObject::ContentFrame() const {
    // A root's parent content is the screen.
    return FrameWithin(parent_ ? parent_->ContentFrame() : ScreenFrame(*engine_));
}

Rect GameObject::WorldRect() const {
    return ContentFrame().World();
}

float GameObject::WorldScaleX() const {
    return ContentFrame().sx;
}
float GameObject::WorldScaleY() const {
    return ContentFrame().sy;
}

Vec2 GameObject::WorldPosition() const {
    return PivotPoint(WorldRect(), rect.pivot);
}

Vec2 GameObject::WorldPosition(const Frame& parentFrame) const {
    return PivotPoint(FrameWithin(parentFrame).World(), rect.pivot);
}

void GameObject::SetWorldPosition(Vec2 p) {
    // One climb to the root for the parent's frame serves both our position and the parent's scale.
    SetWorldPosition(p, parent_ ? parent_->ContentFrame() : ScreenFrame(*engine_));
}

void GameObject::SetWorldPosition(Vec2 p, const Frame& parentFrame) {
    const Vec2 now = WorldPosition(parentFrame);
    float sx = parent_ ? parentFrame.sx : 1, sy = parent_ ? parentFrame.sy : 1;
    // The world offset is divided by the parent's scale: going from 100 to 130 under a scale of 2
    // adds 15. A zero scale counts as 1 to avoid dividing by zero.
    rect.anchoredPosition.x += (p.x - now.x) / (sx == 0 ? 1 : sx);
    rect.anchoredPosition.y += (p.y - now.y) / (sy == 0 ? 1 : sy);
}

std::weak_ptr<void> GameObject::lifetime() const {
    // This object holds the only lasting strong reference, so the token expires on deletion, not
    // when destroyed_ is set.
    if (!token_) token_ = std::make_shared<char>(0);
    return token_;
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->gameObject_ = this;
    // Objects carry a few components each: one allocation instead of growing 1, 2, 4.
    if (components_.empty()) components_.reserve(4);
    components_.push_back(std::move(c));
    reshaped_ = true;
    // Cached answers include "not found", so they must go before the hooks below, which may ask
    // for the new component.
    ForgetLookups();
    if (raw->hitPart() != Component::HitPart::None) ForgetHitSummary();
    if (raw->arrangesChildren()) arranges_ = true;
    engine_->ComponentsChanged(this);
    // On an inactive object the component waits: PropagateActive wakes it when the object is first
    // shown.
    if (activeInHierarchy()) {
        raw->RunAwakeIfNeeded();
        raw->ActiveChanged(true);
    }
}

void GameObject::RemoveComponent(Component* component) {
    engine_->Destroy(component);
}

void GameObject::CollectForDestroy(std::vector<GameObject*>& out) {
    // Set at once, ahead of the actual deletion, so Find and FindDeep already pass over the
    // object.
    destroyed_ = true;
    out.push_back(this);
    for (auto& ch : children_) ch->CollectForDestroy(out);
}

// Builds the copy without Attach, so no Awake or activation hook runs here. The new parent is only
// pointed to, not given ownership: the caller must store the result.
std::unique_ptr<GameObject> GameObject::CloneTree(GameObject* newParent, CloneMap& map) const {
    std::unique_ptr<GameObject> copy(new GameObject(engine_, name_));
    copy->activeSelf_ = activeSelf_;
    // Worked out from the parent's flag, which is already final because a copy sets its own before
    // cloning its children.
    copy->activeInHierarchy_ = activeSelf_ && (!newParent || newParent->activeInHierarchy_);
    copy->rect = rect;
    copy->arranges_ = arranges_;
    copy->parent_ = newParent;
    copy->scene_ = newParent                    ? newParent->scene_
                   : engine_->building_.empty() ? engine_->sceneName_
                                                : engine_->building_;
    map.Add(this, copy.get());
    copy->components_.reserve(components_.size());
    copy->children_.reserve(children_.size());
    // The same parts and children, so the same hit summary, unless a part can't be copied.
    copy->hitSummary_ = hitSummary_;
    for (auto& c : components_) {
        if (c->destroyed_) continue;
        if (!c->cloner_) {
            // The copy lacks a part the summary may have counted, so it is left to be worked out
            // on demand.
            if (c->hitPart() != Component::HitPart::None) copy->hitSummary_ = 0;
            continue;
        }
        auto cc = c->cloner_(*c);
        cc->cloner_ = c->cloner_;
        cc->reviver_ = c->reviver_;
        cc->hooks_ = c->hooks_;
        cc->gameObject_ = copy.get();
        copy->components_.push_back(std::move(cc));
    }
    for (auto& ch : children_) {
        if (ch->destroyed_) continue;
        copy->children_.push_back(ch->CloneTree(copy.get(), map));
        // Keeps the promise that a known summary has known ones on its active children. As the
        // recursion unwinds, one unknown copy clears its ancestors in the new tree, up to the
        // first hidden one.
        if (ch->activeSelf_ && !copy->children_.back()->hitSummary_) copy->hitSummary_ = 0;
    }
    return copy;
}

// Separate from CloneTree so that the map can be complete first: a component may need the copy of
// an object cloned after its own.
void GameObject::RunOnCloned(const CloneMap& map) {
    for (auto& c : components_) {
        c->OnCloned(map);
    }
    for (auto& ch : children_) ch->RunOnCloned(map);
}

}  // namespace engine
