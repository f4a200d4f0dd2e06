#pragma once
// The base of every script component. Hooks run on the main thread in engine order:
//   Awake      once, when the object is first active in the hierarchy (right after AddComponent if so)
//   OnEnable   each time it becomes enabled and active
//   Start      once, before its first Update (at the start of the next frame)
//   FixedUpdate every accumulated fixed step (0.02 s), before Update
//   Update / LateUpdate once a frame while enabled and active
//   OnDisable  each time it stops being enabled and active
//   OnDestroy  once, before the object (or the component) is deleted
// Hooks read time from Time, never the wall clock. They may create and destroy objects: destruction
// is deferred to the end of the frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/block_pool.h"
#include "platform/core/task.h"

namespace engine {

class GameObject;
class Engine;

// Maps template objects to their copies while a template is instantiated.
class CloneMap {
public:
    void Add(const GameObject* from, GameObject* to) {
        pairs_.emplace_back(from, to);
        sorted_ = false;
    }
    // The copy of `original`, or `original` itself when it lies outside the copied tree.
    GameObject* Map(GameObject* original) const;
    template <typename C>
    C* MapComponent(C* original) const;

private:
    // A flat list sorted at the first look-up, rather than a node per copied object: balls and
    // rows are copied all through a game.
    mutable std::vector<std::pair<const GameObject*, GameObject*>> pairs_;
    mutable bool sorted_ = true;
};

// The name a delayed call goes by: a text fixed when the program is built (a literal or a constant),
// so naming a call copies no text, and two names are told apart by their address before their text.
class InvokeKey {
public:
    consteval InvokeKey(const char* text) : text_(text) {}
    std::string_view text() const { return text_; }
    bool operator==(const InvokeKey& other) const {
        return text_.data() == other.text_.data() || text_ == other.text_;
    }

private:
    std::string_view text_;
};

class Component {
public:
    Component() = default;
    // Copies made by Instantiate carry the fields of the derived class but no runtime state.
    Component(const Component& other) : enabled_(other.enabled_) {}
    // Assigning copies the fields of the derived class and none of the engine's state, on either side.
    Component& operator=(const Component&) { return *this; }
    virtual ~Component();
    // From the BlockPool, like objects: scene switches make and free components by the thousand.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    GameObject* gameObject() const { return gameObject_; }
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, on an object active in the hierarchy, and not destroyed (defined in game_object.h).
    inline bool isActiveAndEnabled() const;
    bool destroyed() const { return destroyed_; }
    // A weak token that expires when this component is deleted (alone or with its object); Ref uses it.
    std::weak_ptr<void> lifetime() const;
    // What the component is to a press's hit test (GameObject::HitSummary): the UI's graphics, with
    // whether presses land on them, its canvas groups and its rect masks say; others are nothing to it.
    enum class HitPart : uint8_t { None, Graphic, Target, Group, Mask };
    virtual HitPart hitPart() const { return HitPart::None; }
    // Whether it places its object's children (layout groups): every change to those children is
    // then one a layout pass reads (Engine::layoutVersion).
    virtual bool arrangesChildren() const { return false; }

    // Timed sequences owned by this component.
    Coroutine StartCoroutine(Task task);
    void StopCoroutine(const Coroutine& routine);
    void StopAllCoroutines();
    size_t RunningCoroutines() const;

    // Delayed and repeating calls, by key. A new Invoke under a key that is pending adds another call.
    // The call is kept in its record as it is (no copy into a std::function), records come from the
    // block pool: a game makes them by the hundred.
    template <typename F>
    void Invoke(InvokeKey key, F&& fn, double delay) {
        InvokeRepeating(key, std::forward<F>(fn), delay, -1);
    }
    template <typename F>
    void InvokeRepeating(InvokeKey key, F&& fn, double delay, double period) {
        if (destroyed_ || !gameObject_) return;
        using Call = InvokeCall<std::decay_t<F>>;
        Arm(std::allocate_shared<Call>(PoolAllocator<Call>(), key, std::forward<F>(fn)), delay, period);
    }
    void CancelInvoke(InvokeKey key);
    void CancelInvoke();
    bool IsInvoking(InvokeKey key) const;

    // The awaitables, reachable unqualified from derived components.
    static WaitAwaiter Wait(double seconds) { return engine::Wait(seconds); }
    static WaitAwaiter WaitRealtime(double seconds) { return engine::WaitRealtime(seconds); }
    static FrameAwaiter NextFrame() { return engine::NextFrame(); }
    static FrameAwaiter EndOfFrame() { return engine::EndOfFrame(); }
    template <typename F>
    static UntilAwaiter WaitUntil(F&& p) {
        return engine::WaitUntil(std::forward<F>(p));
    }

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // The base versions only tell the engine that this component has no such per-frame work, so it
    // stops visiting it; an override must not call them.
    virtual void Update() { noUpdate_ = true; }
    virtual void LateUpdate() { noLateUpdate_ = true; }
    virtual void FixedUpdate() { noFixedUpdate_ = true; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // A component whose Update has nothing to do for now says so, letting headless runs take long
    // frames; it is still called every frame.
    void SetUpdateIdle(bool idle) { updateIdle_ = idle; }
    // Stronger than idle: an Update that does nothing at all while asleep is not called then, so
    // scenes full of resting animations cost no frame time. Waking gives it back its turn among the
    // other Updates, this frame too if its turn is still to come.
    void SetUpdateAsleep(bool asleep);
    // The same for FixedUpdate: while asleep it is not called, yet the fixed steps go on as if it
    // were (a queue that fills now and then needs no visit at every 0.02 s of a long headless frame).
    void SetFixedUpdateAsleep(bool asleep) { fixedAsleep_ = asleep; }
    // After Instantiate copied the template: remap references to objects inside the copied tree.
    virtual void OnCloned(const CloneMap&) {}

private:
    friend class GameObject;
    friend class Engine;
    friend class SceneSnapshot;
    friend struct Routine;
    friend struct WaitAwaiter;
    friend struct FrameAwaiter;
    friend struct UntilAwaiter;
    // A delayed call: its key and timing here, the call itself in InvokeCall.
    struct InvokeRec : Timed {
        explicit InvokeRec(InvokeKey k) : key(k) {}
        Component* owner = nullptr;
        InvokeKey key;
        double period = -1;  // < 0: once
        bool cancelled = false;
        virtual void Call() = 0;
        void Fire() override;
    };
    template <typename F>
    struct InvokeCall final : InvokeRec {
        template <typename G>
        InvokeCall(InvokeKey k, G&& g) : InvokeRec(k), fn(std::forward<G>(g)) {}
        F fn;
        void Call() override { fn(); }
    };
    void Arm(std::shared_ptr<InvokeRec> record, double delay, double period);

    void RunAwakeIfNeeded() {
        if (awoken_) return;
        awoken_ = true;
        if (hooks_ & kAwake) Awake();
    }
    void ActiveChanged(bool nowActive);  // enabled-and-active edge
    // Ends every sequence and delayed call; asked at every destroy and park, where nearly all have none.
    void DropRoutines() {
        if (!routines_.empty() || !invokes_.empty()) EndRoutines();
    }
    void EndRoutines();
    void DropCancelledInvokes();
    // Destruction, in two passes over a doomed tree: every component is disabled, then destroyed.
    void DisableForDestroy();
    void RunOnDestroy() {
        destroyed_ = true;
        DropRoutines();
        if (!(hooks_ & kOnDestroy)) return;
        OnDestroy();
        DropRoutines();  // OnDestroy must not leave sequences behind
    }
    void SweepRoutines();
    // The engine's state of a copy of `asBuilt` just made (kept scenes assign their components back).
    void ResetAsBuilt(const Component& asBuilt) {
        DropRoutines();
        if (token_) token_.reset();
        enabled_ = asBuilt.enabled_;
        awoken_ = started_ = live_ = destroyed_ = startQueued_ = false;
        listed_ = 0;
        updateIdle_ = updateAsleep_ = fixedAsleep_ = false;
        startOrder_ = 0;
        // noUpdate_ and the like stay: they say what the class lacks, which no entry changes.
    }

    // The engine's state: a new copy starts with it as below (ResetAsBuilt puts it back so, but for
    // what it learnt of the class: which per-frame hooks it has).
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;  // last reported enabled-and-active state
    bool destroyed_ = false;
    bool startQueued_ = false;
    // Which of the engine's per-frame lists hold this component.
    static constexpr uint8_t kInUpdate = 1, kInLateUpdate = 2, kInFixedUpdate = 4;
    uint8_t listed_ = 0;
    bool updateIdle_ = false;
    bool updateAsleep_ = false;
    bool fixedAsleep_ = false;
    uint64_t startOrder_ = 0;  // the engine's Update order: by Start
    bool noUpdate_ = false, noLateUpdate_ = false, noFixedUpdate_ = false;
    // The hooks its class overrides (it or a class between), known when it is added: the engine calls
    // none of the others, which do nothing. A component made otherwise is taken to override them all.
    static constexpr uint8_t kAwake = 1, kOnEnable = 2, kStart = 4, kOnDisable = 8, kOnDestroy = 16;
    static constexpr uint8_t kEveryHook = 31;
    uint8_t hooks_ = kEveryHook;
    template <typename T>
    static constexpr uint8_t HooksOf();
    std::unique_ptr<Component> (*cloner_)(const Component&) = nullptr;
    // Copies a component's fields as built back over it (kept scenes); set with cloner_.
    void (*reviver_)(Component&, const Component&) = nullptr;
    bool keptInSnapshot_ = false;  // taken in a kept scene's snapshot as built
    std::vector<std::shared_ptr<Routine>> routines_;
    std::vector<std::shared_ptr<InvokeRec>> invokes_;
    mutable std::shared_ptr<char> token_;  // made at the first lifetime() call
};

template <typename T>
constexpr uint8_t Component::HooksOf() {
    // Named through T, a hook is our own (of type void (Component::*)()) unless a class on the way
    // overrides it; an override kept protected or private can't be named from here, and counts too.
    uint8_t hooks = 0;
    if (!requires { requires std::is_same_v<decltype(&T::Awake), void (Component::*)()>; }) hooks |= kAwake;
    if (!requires { requires std::is_same_v<decltype(&T::OnEnable), void (Component::*)()>; })
        hooks |= kOnEnable;
    if (!requires { requires std::is_same_v<decltype(&T::Start), void (Component::*)()>; }) hooks |= kStart;
    if (!requires { requires std::is_same_v<decltype(&T::OnDisable), void (Component::*)()>; })
        hooks |= kOnDisable;
    if (!requires { requires std::is_same_v<decltype(&T::OnDestroy), void (Component::*)()>; })
        hooks |= kOnDestroy;
    return hooks;
}

}  // namespace engine
