#pragma once
// A node of the scene tree: a name, an active flag, ordered children it owns, a rectangle transform
// and components. Objects are created with Engine::Create / GameObject::CreateChild and destroyed with
// Destroy(obj, delay), which is deferred to the end of the frame.
#include <array>
#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/rect_transform.h"

namespace engine {

class Engine;

class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();
    // From the BlockPool: scene switches make and free objects by the thousand.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    const std::string& name() const { return name_; }
    void SetName(std::string name) {
        name_ = std::move(name);
        renamed_ = true;
    }

    // Active flags: our own, and whether we and every ancestor are active.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    // Persistent roots survive scene switches.
    bool persistent() const { return persistent_; }
    bool destroyed() const { return destroyed_; }
    // The scene this object was built into ("" for objects created outside a scene build).
    const std::string& scene() const { return scene_; }

    GameObject* parent() const { return parent_; }
    GameObject* root();
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    size_t childCount() const { return children_.size(); }
    GameObject* GetChild(size_t i) const { return children_.at(i).get(); }
    int siblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling() { SetSiblingIndex(int(parent_ ? parent_->children_.size() : 0) - 1); }

    // A new active child at the end of our children.
    GameObject* CreateChild(std::string name);
    // Moves this object under another parent (nullptr: a scene root), keeping its local transform.
    void SetParent(GameObject* parent);

    // A descendant by name path relative to us: "A/B/C" looks for child A, its child B, then C.
    // Inactive objects are found too.
    GameObject* Find(std::string_view path) const;
    // The first descendant (depth first) with this name.
    GameObject* FindDeep(std::string_view name) const;
    // "Root/A/B" from the scene root.
    std::string path() const;

    RectTransform rect;
    // Our rectangle on the canvas, in canvas units, after the ancestors' positions and scales.
    Rect WorldRect() const;
    // The world position of our pivot and its inverse; both ignore rotation.
    Vec2 WorldPosition() const;
    void SetWorldPosition(Vec2 p);
    float WorldScaleX() const;
    float WorldScaleY() const;
    // Our unscaled size and the map from our content coordinates to the screen.
    struct Frame {
        float w = 0, h = 0;
        float sx = 1, sy = 1, tx = 0, ty = 0;
        Vec2 ToWorld(Vec2 c) const { return {c.x * sx + tx, c.y * sy + ty}; }
        Rect World() const { return {tx, ty, w * sx, h * sy}; }
    };
    Frame ContentFrame() const;
    // Our frame given our parent's (tree walks pass frames down instead of climbing for each node).
    Frame FrameWithin(const Frame& parentFrame) const;
    // The frame of the screen itself, the parent content of every root.
    static Frame ScreenFrame(const Engine& engine);
    // WorldPosition and SetWorldPosition given our parent's frame, for callers that place several
    // children of one parent, or one object over several frames, and climb to the root for it once.
    Vec2 WorldPosition(const Frame& parentFrame) const;
    void SetWorldPosition(Vec2 p, const Frame& parentFrame);

    // Components.
    template <typename T, typename... Args>
    T* AddComponent(Args&&... args);
    template <typename T>
    T* GetComponent() const;
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    void RemoveComponent(Component* component);  // deferred, like Destroy

    // What a press's hit test needs to know of this object and its subtree, kept until the subtree
    // changes: a change of its objects, their active flags, their components or those components'
    // enabled flags forgets it here and in every ancestor whose summary is known. A known summary
    // has known ones on every active child (a hidden child's subtree can't be hit, and showing it
    // forgets the summaries above it).
    enum HitBits : uint8_t {
        kHitKnown = 1,
        kHitTarget = 2,       // an enabled graphic that takes presses
        kHitTargetBelow = 4,  // some active descendant is or holds one
        kHitGroup = 8,        // an enabled canvas group, which may block presses
        kHitMask = 16,        // an enabled rect mask, which clips presses to the rectangle
    };
    uint8_t HitSummary() const { return hitSummary_ ? hitSummary_ : WorkOutHitSummary(); }
    // The summary if it is known, else 0, without working it out.
    uint8_t knownHitSummary() const { return hitSummary_; }
    // Our own summary changed (a component that matters to it came, went or changed).
    void ForgetHitSummary();
    // We were shown, hidden, destroyed or moved: what our parent's summary says of us may have
    // changed, unless we are known to hold nothing that takes presses.
    void ForgetHitSummaryAbove();

    Engine& engine() const { return *engine_; }
    // A weak token that expires when this object is deleted: a safe "does it still exist" test.
    std::weak_ptr<void> lifetime() const;

private:
    friend class Engine;
    friend class Component;
    friend class SceneSnapshot;
    GameObject(Engine* engine, std::string name);

    void Attach(std::unique_ptr<Component> c);
    void PropagateActive(bool nowActive);
    // After our own flag or our parent changed. The flags below an object whose flag stays as it was
    // stay too, so only the subtrees that change are walked (a hidden panel under a root that is shown
    // is not visited).
    void UpdateActiveFlags();
    // Marks us and everything below us destroyed, collecting us in tree order.
    void CollectForDestroy(std::vector<GameObject*>& out);
    std::unique_ptr<GameObject> DetachFromParent();
    std::unique_ptr<GameObject> CloneTree(GameObject* newParent, CloneMap& map) const;
    void RunOnCloned(const CloneMap& map);

    void ForgetLookups() const { lookupCount_ = 0; }
    uint8_t WorkOutHitSummary() const;

    // What tree walks read of every object comes first, next to `rect`: a raycast or a frame visits
    // hundreds of objects, and each cache line more per object shows.
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;  // kept in step with activeSelf_ of us and every ancestor
    bool persistent_ = false;
    bool destroyed_ = false;  // queued for destruction
    // Its children or its components changed (added, removed, moved, reordered) since a kept scene's
    // snapshot took it or put it back: only then are they compared with the build.
    bool reshaped_ = false;
    // A component that arranges our children came (kept after it went: a layout pass too many, never
    // one too few).
    bool arranges_ = false;
    // Renamed since a kept scene's snapshot took it or put it back: only then is its name put back.
    bool renamed_ = false;
    mutable uint8_t hitSummary_ = 0;
    // GetComponent's answers by type, in the object itself (cleared whenever a component is added
    // or destroyed): UI passes ask the same few types of every object many times a frame. The
    // pointer is to T, stored as void* only for its address; types past the last slot go unkept.
    static constexpr uint8_t kLookupSlots = 8;
    mutable uint8_t lookupCount_ = 0;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    mutable std::array<std::pair<const void*, void*>, kLookupSlots> lookup_;
    Engine* engine_;
    // Where a kept scene's snapshot holds this object as built (none for objects made since).
    uint32_t snapshotIndex_ = ~uint32_t(0);
    std::string name_;
    std::string scene_;
    // Made when first asked for: most objects of a scene never are, and scenes are built often.
    mutable std::shared_ptr<char> token_;
};

// Here rather than out of line: hit tests and layout passes work it out for object after object.
inline GameObject::Frame GameObject::FrameWithin(const Frame& parentFrame) const {
    // Our rectangle in the parent's content, then our scale about our pivot.
    Rect local = rect.Resolve({0, 0, parentFrame.w, parentFrame.h});
    float kx = rect.localScale.x, ky = rect.localScale.y;
    float qx = local.x + local.w * rect.pivot.x, qy = local.y + local.h * rect.pivot.y;
    Frame f;
    f.w = local.w;
    f.h = local.h;
    f.sx = parentFrame.sx * kx;
    f.sy = parentFrame.sy * ky;
    f.tx = parentFrame.sx * (qx - local.w * rect.pivot.x * kx) + parentFrame.tx;
    f.ty = parentFrame.sy * (qy - local.h * rect.pivot.y * ky) + parentFrame.ty;
    return f;
}

// Here rather than out of line: the frame loop asks it of every listed component every frame.
inline bool Component::isActiveAndEnabled() const {
    return !destroyed_ && enabled_ && gameObject_ && gameObject_->activeInHierarchy();
}

template <typename T, typename... Args>
T* GameObject::AddComponent(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    owned->hooks_ = Component::HooksOf<T>();
    if constexpr (std::is_copy_constructible_v<T>) {
        owned->cloner_ = [](const Component& c) -> std::unique_ptr<Component> {
            return std::make_unique<T>(static_cast<const T&>(c));
        };
        // Back to its fields as built, in place: whatever points at it still does. Assigned where the
        // class allows it, so that its strings, lists and maps keep their storage.
        owned->reviver_ = [](Component& at, const Component& asBuilt) {
            T& live = static_cast<T&>(at);
            if constexpr (std::is_copy_assignable_v<T>) {
                live = static_cast<const T&>(asBuilt);
                live.ResetAsBuilt(asBuilt);
            } else {
                GameObject* owner = at.gameObject_;
                auto cloner = at.cloner_;
                auto reviver = at.reviver_;
                const uint8_t hooks = at.hooks_;
                live.~T();
                Component* again = ::new (static_cast<void*>(&live)) T(static_cast<const T&>(asBuilt));
                again->gameObject_ = owner;
                again->cloner_ = cloner;
                again->reviver_ = reviver;
                again->hooks_ = hooks;
                again->keptInSnapshot_ = true;
            }
        };
    }
    Attach(std::move(owned));
    return raw;
}

// A unique address per component type, for the lookup cache (cheaper than comparing type names).
template <typename T>
const void* ComponentTypeKey() {
    static const char key = 0;
    return &key;
}

// dynamic_cast<T*>, remembering its answer per concrete type: a cast compares type names at every
// level of the class tree, and per concrete type the answer never changes. A component that is a
// T is then reached with a plain downcast (components derive from Component once, never virtually).
template <typename T>
T* CastComponent(Component* c) {
    if constexpr (std::is_base_of_v<Component, T>) {
        thread_local std::vector<std::pair<const std::type_info*, bool>> known;
        const std::type_info* type = &typeid(*c);
        for (const auto& [t, isT] : known)
            if (t == type) return isT ? static_cast<T*>(c) : nullptr;
        T* found = dynamic_cast<T*>(c);
        known.emplace_back(type, found != nullptr);
        return found;
    } else {
        return dynamic_cast<T*>(c);
    }
}

template <typename T>
T* GameObject::GetComponent() const {
    // UI passes ask the same few types of every object many times a frame: remember the answers
    // until our components change.
    const void* key = ComponentTypeKey<T>();
    for (uint8_t i = 0; i < lookupCount_; ++i)
        if (lookup_[i].first == key) return static_cast<T*>(lookup_[i].second);
    T* found = nullptr;
    for (auto& c : components_)
        if (!c->destroyed_)
            if (auto* t = CastComponent<T>(c.get())) {
                found = t;
                break;
            }
    if (lookupCount_ < kLookupSlots) lookup_[lookupCount_++] = {key, found};
    return found;
}

template <typename T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& child : children_)
        if (includeInactive || child->activeSelf_)
            if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy()) return out;
    for (auto& c : components_)
        if (!c->destroyed_)
            if (auto* t = CastComponent<T>(c.get())) out.push_back(t);
    for (auto& child : children_)
        if (includeInactive || child->activeSelf_)
            for (T* t : child->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

template <typename C>
C* CloneMap::MapComponent(C* original) const {
    if (!original) return nullptr;
    GameObject* copy = Map(original->gameObject());
    if (copy == original->gameObject()) return original;
    // The copy's components sit in the same order as the template's.
    const auto& from = original->gameObject()->components();
    const auto& to = copy->components();
    for (size_t i = 0; i < from.size() && i < to.size(); ++i)
        if (from[i].get() == original) return static_cast<C*>(to[i].get());
    return nullptr;
}

}  // namespace engine
