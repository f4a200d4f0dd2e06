#pragma once
// The world: scene roots, the frame loop, time, the scheduler of timed sequences and delayed calls,
// scenes, input state and the installed platform services. One Engine is current at a time; runners
// (desktop, headless) create it and call Step once a frame.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/input.h"
#include "platform/core/main_thread_queue.h"
#include "platform/core/scene_snapshot.h"

namespace engine {

// Progress of an asynchronous scene load: 0 when asked, rising over a few frames; the scene is
// replaced when it reaches 1, and `isDone` is set then.
struct AsyncOperation {
    std::string sceneName;
    float progress = 0;
    bool isDone = false;
    int framesLeft = 0;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static bool HasCurrent();

    // ---- Objects ----
    // A new active root object in the current scene (or persistent when building outside a scene).
    GameObject* Create(std::string name, GameObject* parent = nullptr);
    // A deep copy of a template object, components included, under `parent` (the template's own
    // parent when null). Components see OnCloned before their Awake.
    GameObject* Instantiate(const GameObject* original, GameObject* parent = nullptr);
    // Deferred to the end of this frame (or to `delay` seconds of scaled time from now).
    void Destroy(GameObject* obj, double delay = 0);
    void Destroy(Component* component);
    // Keeps a root object (and everything below it) across scene switches.
    void DontDestroyOnLoad(GameObject* obj);
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    // Every object with this name (active or not), in tree order.
    std::vector<GameObject*> FindAll(std::string_view name) const;
    // An object by "Root/Child/..." path from a root; a bare name finds the first root of that name.
    GameObject* FindPath(std::string_view path) const;

    // ---- Scenes ----
    using SceneBuilder = std::function<void(Engine&)>;
    void RegisterScene(const std::string& name, SceneBuilder builder);
    bool HasScene(const std::string& name) const { return scenes_.count(name) > 0; }
    // Replaces the scene at the end of this frame.
    void LoadScene(const std::string& name);
    std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
    // Builds a scene at once, replacing the current one (runners use it for the first scene).
    void LoadSceneNow(const std::string& name);
    const std::string& sceneName() const { return sceneName_; }
    // Keeps a scene between loads instead of destroying it: leaving it parks its roots out of the tree
    // (every component sees OnDisable and OnDestroy as if destroyed, its sequences and delayed calls end
    // and references to it read null), and loading it again puts every object and component back as the
    // builder left them and shows the roots, so every component wakes, enables and starts as in a new
    // build. The builder must show its roots only at its end and keep the scene's state in its objects
    // and components (not in state its listeners share). A scene whose objects built are gone, or with a
    // component that can't be copied, is built again.
    void KeepScene(const std::string& name);

    // ---- Frame loop ----
    // One frame of `dt` unscaled seconds. With `snapTime` the scaled clock lands exactly there
    // (headless runs end frames on deadlines).
    void Step(double dt, std::optional<double> snapTime = std::nullopt);
    // Work that wants every frame: updates, per-frame waits, pending starts or scene loads.
    bool HasPerFrameWork() const;
    // The earliest live deadline on the scaled and on the unscaled clock (stale entries are dropped).
    std::optional<double> NextScaledDeadline();
    std::optional<double> NextUnscaledDeadline();
    // Systems run at the start of every frame's update phase, before the components (input, UI events).
    // One added while the systems run (a click that opens an advert) runs from the next frame on.
    void AddSystem(std::function<void()> system) { systems_.push_back(std::move(system)); }
    // Called after LateUpdate, where the desktop runner draws (no state change while drawing).
    std::function<void()> onDraw;
    uint64_t frameCount() const { return frameCount_; }
    // Frames an asynchronous scene load takes before the new scene replaces the old one.
    static constexpr int kAsyncLoadFrames = 3;

    // Results of worker threads, run at the start of each frame.
    MainThreadQueue mainThread;

    // ---- Time ----
    double time = 0;  // scaled seconds since start
    double unscaledTime = 0;
    double deltaTime = 0;  // scaled seconds of this frame
    double unscaledDeltaTime = 0;
    double timeScale = 1;
    double fixedDeltaTime = 0.02;
    double fixedTime = 0;

    Input input;

    // ---- Services ----
    template <typename T>
    void SetService(std::shared_ptr<T> service) {
        const size_t slot = ServiceSlot<T>();
        if (slot >= services_.size()) services_.resize(slot + 1);
        services_[slot] = std::move(service);
    }
    // Asked many times a frame (the audio, the card colours, the layouts): an index, not a hash.
    template <typename T>
    T* GetService() const {
        const size_t slot = ServiceSlot<T>();
        return slot < services_.size() ? static_cast<T*>(services_[slot].get()) : nullptr;
    }

    // Bumped by every change of the tree's shape: objects and components added or removed, objects
    // shown, hidden, moved or reordered, components enabled or disabled. Layout caches key on it.
    uint64_t structureVersion = 0;
    // Bumped by the changes of the tree's shape that a layout pass reads: the roots (made, destroyed,
    // shown, hidden, their components), the children of an object whose components arrange them, the
    // live layouts (which bump it as they come and go), and a kept scene put back. A text or a picture
    // changed elsewhere lays nothing out again.
    uint64_t layoutVersion = 0;

    // Requests the app to quit; runners watch it.
    void Quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

private:
    friend class GameObject;
    friend class Component;
    friend struct WaitAwaiter;
    friend struct FrameAwaiter;
    friend struct UntilAwaiter;
    friend struct Routine;
    friend class SceneSnapshot;

    struct Entry {
        double deadline;
        uint64_t seq;
        Timed* target;              // read only while `life` holds it
        std::weak_ptr<Timed> life;  // the entry doesn't keep its target
        uint64_t waitId;
        // The target is still there and still waits for this entry: a look that takes no reference.
        bool Live() const { return !life.expired() && target->waitId == waitId; }
    };
    // Earliest deadline first, then in the order scheduled.
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.deadline != b.deadline ? a.deadline > b.deadline : a.seq > b.seq;
        }
    };
    using Heap = std::vector<Entry>;  // a binary heap by Later

    // The phases of Step, in their order.
    void AdvanceClocks(double dt, std::optional<double> snapTime);
    void StartPending();
    void RunFixedSteps();
    // Moves the fixed clock over every whole step left in this frame without running them.
    void SkipFixedSteps();
    void RunUpdates();
    void RunLateUpdates();
    void EndFrame();

    // The target must be held by a shared_ptr; the entry holds it weakly.
    void Schedule(Timed& target, double deadline, bool realtime);
    void RunDue(Heap& heap, double now);
    // The deadline of the earliest entry that can still fire, dropping stale ones on the way.
    static std::optional<double> NextLive(Heap& heap);
    void RunFrameWaiters();
    void RunEndOfFrame();
    // What a change of the tree's shape bumps: the children of `parent` (nullptr: the roots) were made,
    // destroyed, shown, hidden, moved or reordered, or the components of `owner` changed.
    void ChildrenChanged(const GameObject* parent);
    void ComponentsChanged(const GameObject* owner);
    void UnregisterComponent(Component* c) {
        // Only the lists a component is on are searched: scene switches drop thousands at once, most
        // of them on none.
        if (c->listed_ || c->startQueued_ || !componentDestroyQueue_.empty()) Unlist(c);
    }
    void Unlist(Component* c);
    // Takes a started component off the Update list while its Update sleeps, and back at its turn.
    void DropUpdater(Component* c);
    void RestoreUpdater(Component* c);
    void FlushDestroys();
    void DestroyNow(GameObject* obj);
    // OnDisable and OnDestroy of every component below `obj`, as destroying it runs them; `subtree` gets
    // the objects in tree order.
    void RunDestroyHooks(GameObject* obj, std::vector<GameObject*>& subtree);
    void ActivatePendingScene();
    void ReplaceScene(const std::string& name);
    // Destroys the current scene's roots, or parks a kept scene's.
    void LeaveScene();
    void Park(GameObject* root, SceneSnapshot& snapshot);
    // Puts a parked scene back and shows it; false when it has to be built.
    bool Reenter(const std::string& name);

    std::vector<std::unique_ptr<GameObject>> roots_;
    // The per-frame lists, each in Start order.
    std::vector<Component*> updaters_, lateUpdaters_, fixedUpdaters_, pendingStart_;
    uint64_t startCount_ = 0;
    // Where the Update pass is, so a component woken during it gets its turn only if still to come.
    static constexpr size_t kNotUpdating = ~size_t(0);
    size_t updateCursor_ = kNotUpdating;
    // Some per-frame list holds a null left by a component that left it: compacted at the frame's end.
    bool listHoles_ = false;
    uint64_t updatingOrder_ = 0;
    std::vector<std::pair<GameObject*, std::weak_ptr<void>>> destroyQueue_;
    std::vector<std::shared_ptr<Timed>> delayedDestroys_;
    double fixedAccumulator_ = 0;
    std::vector<Component*> componentDestroyQueue_;
    // The storage of the destroy queues' last batches, given to the next.
    std::vector<Component*> spareComponentQueue_;
    std::vector<std::pair<GameObject*, std::weak_ptr<void>>> spareDestroyQueue_;
    // A deque: adding a system while one runs leaves the running one where it is.
    std::deque<std::function<void()>> systems_;

    Heap scaled_, unscaled_;
    uint64_t seq_ = 0;
    // Sequences waiting for a frame or a condition (every one a Routine).
    std::vector<std::weak_ptr<Timed>> nextFrame_, endOfFrame_;
    std::vector<std::pair<std::weak_ptr<Timed>, std::function<bool()>>> waitUntil_;

    std::map<std::string, SceneBuilder> scenes_;
    struct KeptScene {
        std::unique_ptr<SceneSnapshot> snapshot;  // taken after each build, holding the scene while parked
    };
    std::map<std::string, KeptScene> kept_;
    std::string sceneName_;
    std::string building_;  // scene being built, stamped on new roots
    std::shared_ptr<AsyncOperation> pendingLoad_;
    std::optional<std::string> pendingSync_;

    // By service type, each type's slot handed out at its first use.
    template <typename T>
    static size_t ServiceSlot() {
        static const size_t slot = NewServiceSlot();
        return slot;
    }
    static size_t NewServiceSlot();
    std::vector<std::shared_ptr<void>> services_;
    // Scratch lists kept to reuse their storage: the snapshots of GameObject::PropagateActive
    // (nested walks stack up), the objects of a parked tree, the routines a sweep drops, and this
    // frame's waiters.
    std::vector<Component*> activeWalkComponents_;
    std::vector<GameObject*> activeWalkObjects_, parkWalk_;
    std::vector<std::shared_ptr<Routine>> sweptRoutines_;
    std::vector<std::weak_ptr<Timed>> waking_;
    std::vector<std::pair<std::weak_ptr<Timed>, std::function<bool()>>> wakingUntil_;
    uint64_t frameCount_ = 0;
    bool quitRequested_ = false;
    Engine* previous_ = nullptr;
};

// Static accessors to the current engine's clock, as scripts read it.
struct Time {
    static double time() { return Engine::Current().time; }
    static double deltaTime() { return Engine::Current().deltaTime; }
    static double unscaledTime() { return Engine::Current().unscaledTime; }
    static double unscaledDeltaTime() { return Engine::Current().unscaledDeltaTime; }
    static double timeScale() { return Engine::Current().timeScale; }
    static void SetTimeScale(double s) { Engine::Current().timeScale = s; }
    static double fixedDeltaTime() { return Engine::Current().fixedDeltaTime; }
    static uint64_t frameCount() { return Engine::Current().frameCount(); }
};

// Engine-wide helpers, as scripts call them.
inline void Destroy(GameObject* obj, double delay = 0) {
    Engine::Current().Destroy(obj, delay);
}
inline GameObject* Instantiate(const GameObject* original, GameObject* parent = nullptr) {
    return Engine::Current().Instantiate(original, parent);
}

}  // namespace engine
