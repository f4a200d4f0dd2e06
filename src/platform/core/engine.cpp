#include "platform/core/engine.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <utility>

#include "platform/core/log.h"

namespace engine {

namespace {
Engine* g_current = nullptr;

struct DelayedDestroy : Timed {
    GameObject* obj;
    std::weak_ptr<void> token;
    void Fire() override {
        if (!token.expired()) obj->engine().Destroy(obj);
    }
};

template <typename T>
void Compact(std::vector<T*>& v) {
    v.erase(std::remove(v.begin(), v.end(), nullptr), v.end());
}
template <typename T>
bool NullOut(std::vector<T*>& v, T* x) {
    bool found = false;
    for (auto& p : v)
        if (p == x) {
            p = nullptr;
            found = true;
        }
    return found;
}
}  // namespace

Engine::Engine() : previous_(g_current) {
    g_current = this;
}

Engine::~Engine() {
    // Shut down as a scene switch would, persistent objects included.
    std::vector<GameObject*> all;
    for (auto& r : roots_) all.push_back(r.get());
    for (auto* r : all) DestroyNow(r);
    roots_.clear();
    kept_.clear();  // parked scenes ran their hooks when they were parked
    g_current = previous_;
}

size_t Engine::NewServiceSlot() {
    static std::atomic<size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

Engine& Engine::Current() {
    assert(g_current && "no engine is running");
    return *g_current;
}

bool Engine::HasCurrent() {
    return g_current != nullptr;
}

// ---- Objects ----

void Engine::ChildrenChanged(const GameObject* parent) {
    ++structureVersion;
    if (!parent || parent->arranges_) ++layoutVersion;
}

void Engine::ComponentsChanged(const GameObject* owner) {
    ++structureVersion;
    // A root's components make it a canvas and size it.
    if (!owner || !owner->parent_) ++layoutVersion;
}

GameObject* Engine::Create(std::string name, GameObject* parent) {
    std::unique_ptr<GameObject> obj(new GameObject(this, std::move(name)));
    GameObject* raw = obj.get();
    raw->parent_ = parent;
    raw->activeInHierarchy_ = !parent || parent->activeInHierarchy_;
    raw->scene_ = parent ? parent->scene_ : (building_.empty() ? sceneName_ : building_);
    // Nothing on it yet takes presses: the parent's hit summary stands.
    raw->hitSummary_ = GameObject::kHitKnown;
    ChildrenChanged(parent);
    if (parent) parent->reshaped_ = true;
    auto& siblings = parent ? parent->children_ : roots_;
    // Most parents get a few children: one allocation instead of growing 1, 2, 4.
    if (siblings.empty()) siblings.reserve(4);
    siblings.push_back(std::move(obj));
    return raw;
}

GameObject* Engine::Instantiate(const GameObject* original, GameObject* parent) {
    if (!original) return nullptr;
    if (!parent) parent = original->parent_;
    CloneMap map;
    auto copy = original->CloneTree(parent, map);
    GameObject* raw = copy.get();
    if (parent) parent->reshaped_ = true;
    (parent ? parent->children_ : roots_).push_back(std::move(copy));
    raw->ForgetHitSummaryAbove();
    ChildrenChanged(parent);
    raw->RunOnCloned(map);
    if (raw->activeInHierarchy()) raw->PropagateActive(true);
    return raw;
}

void Engine::Destroy(GameObject* obj, double delay) {
    if (!obj || obj->destroyed_) return;
    if (delay > 0) {
        auto d = std::make_shared<DelayedDestroy>();
        d->obj = obj;
        d->token = obj->lifetime();
        Schedule(*d, time + delay, false);
        // The heap holds entries weakly: this list keeps the entry until its object is gone.
        delayedDestroys_.push_back(d);
        return;
    }
    obj->destroyed_ = true;
    obj->ForgetHitSummaryAbove();
    ChildrenChanged(obj->parent_);
    destroyQueue_.emplace_back(obj, obj->lifetime());
}

void Engine::Destroy(Component* component) {
    if (!component || component->destroyed_) return;
    component->destroyed_ = true;
    if (component->gameObject_) {
        component->gameObject_->ForgetLookups();
        if (component->hitPart() != Component::HitPart::None) component->gameObject_->ForgetHitSummary();
    }
    ComponentsChanged(component->gameObject_);
    componentDestroyQueue_.push_back(component);
}

void Engine::DontDestroyOnLoad(GameObject* obj) {
    if (obj) obj->root()->persistent_ = true;
}

std::vector<GameObject*> Engine::FindAll(std::string_view name) const {
    std::vector<GameObject*> out;
    std::function<void(GameObject*)> walk = [&](GameObject* o) {
        if (o->destroyed_) return;
        if (o->name_ == name) out.push_back(o);
        for (auto& ch : o->children_) walk(ch.get());
    };
    for (auto& r : roots_) walk(r.get());
    return out;
}

GameObject* Engine::FindPath(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (auto& r : roots_) {
        if (r->destroyed_ || r->name_ != first) continue;
        if (slash == std::string_view::npos) return r.get();
        if (auto* found = r->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

void Engine::Unlist(Component* c) {
    if (c->listed_ & Component::kInUpdate) listHoles_ |= NullOut(updaters_, c);
    if (c->listed_ & Component::kInLateUpdate) listHoles_ |= NullOut(lateUpdaters_, c);
    if (c->listed_ & Component::kInFixedUpdate) listHoles_ |= NullOut(fixedUpdaters_, c);
    c->listed_ = 0;
    if (c->startQueued_) NullOut(pendingStart_, c);
    if (!componentDestroyQueue_.empty()) NullOut(componentDestroyQueue_, c);
}

void Engine::DropUpdater(Component* c) {
    if (!(c->listed_ & Component::kInUpdate)) return;
    listHoles_ |= NullOut(updaters_, c);
    c->listed_ &= ~Component::kInUpdate;
}

void Engine::RestoreUpdater(Component* c) {
    if (c->listed_ & Component::kInUpdate) return;
    size_t at = 0;
    while (at < updaters_.size() && (!updaters_[at] || updaters_[at]->startOrder_ < c->startOrder_)) ++at;
    if (updateCursor_ != kNotUpdating) {
        // Mid-pass: a turn before (or at) the running Update's has passed for this frame.
        if (c->startOrder_ <= updatingOrder_) {
            at = std::min(at, updateCursor_);
            ++updateCursor_;
        } else {
            at = std::max(at, updateCursor_ + 1);
        }
    }
    updaters_.insert(updaters_.begin() + std::ptrdiff_t(at), c);
    c->listed_ |= Component::kInUpdate;
}

void Engine::RunDestroyHooks(GameObject* obj, std::vector<GameObject*>& subtree) {
    obj->CollectForDestroy(subtree);
    obj->ForgetHitSummaryAbove();
    ChildrenChanged(obj->parent_);
    // Every component sees OnDisable (if it was live) and then OnDestroy before anything is deleted.
    // Only an object active in the hierarchy has live components: the hidden panels are passed over.
    for (GameObject* o : subtree)
        if (o->activeInHierarchy_)
            for (auto& c : o->components_)
                if (c->live_) c->DisableForDestroy();
    for (GameObject* o : subtree)
        for (auto& c : o->components_) c->RunOnDestroy();
}

void Engine::DestroyNow(GameObject* obj) {
    std::vector<GameObject*> subtree;
    RunDestroyHooks(obj, subtree);
    auto owned = obj->DetachFromParent();
    owned.reset();
}

void Engine::FlushDestroys() {
    // Twice a frame, and nearly always with nothing to do.
    if (destroyQueue_.empty() && componentDestroyQueue_.empty() && delayedDestroys_.empty()) return;
    // Hooks may destroy more: loop until nothing is queued.
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        // The queues trade storage with spare lists: what hooks queue now goes into the spare one,
        // and a game that destroys something most frames allocates no list for it.
        std::vector<Component*> comps = std::exchange(spareComponentQueue_, {});
        comps.swap(componentDestroyQueue_);
        for (Component* c : comps) {
            if (!c) continue;
            GameObject* owner = c->gameObject_;
            c->DisableForDestroy();
            c->RunOnDestroy();
            UnregisterComponent(c);
            auto& list = owner->components_;
            owner->reshaped_ = true;
            list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }),
                       list.end());
        }
        comps.clear();
        spareComponentQueue_ = std::move(comps);
        auto objs = std::exchange(spareDestroyQueue_, {});
        objs.swap(destroyQueue_);
        for (auto& [obj, token] : objs)
            if (!token.expired()) DestroyNow(obj);
        objs.clear();
        spareDestroyQueue_ = std::move(objs);
    }
    delayedDestroys_.erase(
        std::remove_if(delayedDestroys_.begin(), delayedDestroys_.end(),
                       [](auto& d) { return static_cast<DelayedDestroy*>(d.get())->token.expired(); }),
        delayedDestroys_.end());
}

// ---- Scheduler ----

void Engine::Schedule(Timed& target, double deadline, bool realtime) {
    target.waitId = ++seq_;
    Heap& heap = realtime ? unscaled_ : scaled_;
    heap.push_back(Entry{deadline, seq_, &target, target.weak_from_this(), target.waitId});
    std::push_heap(heap.begin(), heap.end(), Later{});
}

void Engine::RunDue(Heap& heap, double now) {
    // Entries added while running (even for "now") wait for the next frame.
    uint64_t pass = seq_;
    while (!heap.empty() && heap.front().deadline <= now && heap.front().seq <= pass) {
        std::pop_heap(heap.begin(), heap.end(), Later{});
        Entry e = std::move(heap.back());
        heap.pop_back();
        if (!e.Live()) continue;
        auto target = e.life.lock();  // held while it fires: the call may drop its owner's last reference
        target->waitId = 0;
        target->Fire();
    }
}

void Engine::RunFrameWaiters() {
    // Waits made while these run are for the next frame: walk this frame's, swapped out.
    waking_.swap(nextFrame_);
    for (auto& w : waking_)
        if (auto r = w.lock()) static_cast<Routine&>(*r).Resume();
    waking_.clear();
    wakingUntil_.swap(waitUntil_);
    for (auto& [w, pred] : wakingUntil_) {
        auto held = w.lock();
        auto* r = static_cast<Routine*>(held.get());
        if (!r || r->Dead()) continue;
        if (pred()) {
            r->Resume();
        } else {
            waitUntil_.emplace_back(w, std::move(pred));
        }
    }
    wakingUntil_.clear();
}

void Engine::RunEndOfFrame() {
    waking_.swap(endOfFrame_);
    for (auto& w : waking_)
        if (auto r = w.lock()) static_cast<Routine&>(*r).Resume();
    waking_.clear();
}

std::optional<double> Engine::NextLive(Heap& heap) {
    while (!heap.empty()) {
        if (heap.front().Live()) return heap.front().deadline;
        std::pop_heap(heap.begin(), heap.end(), Later{});
        heap.pop_back();
    }
    return std::nullopt;
}

std::optional<double> Engine::NextScaledDeadline() {
    return NextLive(scaled_);
}

std::optional<double> Engine::NextUnscaledDeadline() {
    return NextLive(unscaled_);
}

bool Engine::HasPerFrameWork() const {
    auto live = [](Component* c) { return c && !c->updateIdle_ && c->isActiveAndEnabled(); };
    if (!pendingStart_.empty()) return true;
    if (!nextFrame_.empty() || !endOfFrame_.empty() || !waitUntil_.empty()) return true;
    if (pendingLoad_ || pendingSync_ || !destroyQueue_.empty()) return true;
    if (mainThread.PendingJobs() > 0 || !mainThread.Empty()) return true;
    return std::any_of(updaters_.begin(), updaters_.end(), live) ||
           std::any_of(lateUpdaters_.begin(), lateUpdaters_.end(), live) ||
           std::any_of(fixedUpdaters_.begin(), fixedUpdaters_.end(), live);
}

// ---- Scenes ----

void Engine::RegisterScene(const std::string& name, SceneBuilder builder) {
    scenes_[name] = std::move(builder);
}

void Engine::LoadScene(const std::string& name) {
    pendingSync_ = name;
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(const std::string& name) {
    auto op = std::make_shared<AsyncOperation>();
    op->sceneName = name;
    op->framesLeft = kAsyncLoadFrames;
    pendingLoad_ = op;
    return op;
}

void Engine::LoadSceneNow(const std::string& name) {
    pendingSync_.reset();
    ReplaceScene(name);
    FlushDestroys();
}

void Engine::KeepScene(const std::string& name) {
    kept_[name];
}

void Engine::ReplaceScene(const std::string& name) {
    auto it = scenes_.find(name);
    if (it == scenes_.end()) {
        Log::Error("Unknown scene: " + name);
        return;
    }
    LeaveScene();
    sceneName_ = name;
    if (Reenter(name)) return;
    building_ = name;
    it->second(*this);
    building_.clear();
    auto kept = kept_.find(name);
    if (kept == kept_.end()) return;
    std::vector<GameObject*> built;
    for (auto& r : roots_)
        if (!r->persistent_ && r->scene_ == name) built.push_back(r.get());
    kept->second.snapshot = SceneSnapshot::Take(built);
}

void Engine::LeaveScene() {
    std::vector<GameObject*> doomed;
    for (auto& r : roots_)
        if (!r->persistent_) doomed.push_back(r.get());
    auto kept = kept_.find(sceneName_);
    SceneSnapshot* snapshot = kept == kept_.end() ? nullptr : kept->second.snapshot.get();
    for (GameObject* r : doomed) {
        if (snapshot && snapshot->IsRoot(r))
            Park(r, *snapshot);
        else
            DestroyNow(r);
    }
}

void Engine::Park(GameObject* root, SceneSnapshot& snapshot) {
    // To every other object the scene is gone as if destroyed: the same hooks, no sequence or delayed
    // call left, no reference that still reads it.
    auto& subtree = parkWalk_;
    subtree.clear();
    RunDestroyHooks(root, subtree);
    snapshot.Park(*this, root->DetachFromParent(), subtree);
}

bool Engine::Reenter(const std::string& name) {
    auto kept = kept_.find(name);
    if (kept == kept_.end() || !kept->second.snapshot || !kept->second.snapshot->HasParked()) return false;
    std::vector<std::unique_ptr<GameObject>> roots;
    std::vector<bool> shown;
    if (!kept->second.snapshot->Restore(roots, shown)) {
        kept->second.snapshot.reset();
        return false;
    }
    // Every rectangle is as built again.
    ++structureVersion;
    ++layoutVersion;
    std::vector<GameObject*> restored;
    for (auto& r : roots) {
        restored.push_back(r.get());
        roots_.push_back(std::move(r));
    }
    // Shown as the builder showed them: every component wakes and enables now and starts next frame.
    for (size_t i = 0; i < restored.size(); ++i)
        if (shown[i]) restored[i]->SetActive(true);
    return true;
}

void Engine::ActivatePendingScene() {
    if (pendingSync_) {
        std::string name = *pendingSync_;
        pendingSync_.reset();
        pendingLoad_.reset();
        ReplaceScene(name);
        return;
    }
    if (!pendingLoad_) return;
    auto op = pendingLoad_;
    if (--op->framesLeft > 0) {
        op->progress = 1.0f - float(op->framesLeft) / float(kAsyncLoadFrames);
        return;
    }
    pendingLoad_.reset();
    ReplaceScene(op->sceneName);
    op->progress = 1.0f;
    op->isDone = true;
}

// ---- Frame loop ----

// One frame, phase by phase; the order is the engine's contract with every hook.
void Engine::Step(double dt, std::optional<double> snapTime) {
    Engine* outer = g_current;
    g_current = this;
    AdvanceClocks(dt, snapTime);
    mainThread.Drain();
    StartPending();
    RunFixedSteps();
    for (size_t i = 0, count = systems_.size(); i < count; ++i) systems_[i]();
    RunUpdates();
    RunFrameWaiters();
    RunDue(scaled_, time);
    RunDue(unscaled_, unscaledTime);
    RunLateUpdates();
    if (onDraw) onDraw();
    EndFrame();
    g_current = outer;
}

void Engine::AdvanceClocks(double dt, std::optional<double> snapTime) {
    ++frameCount_;
    unscaledDeltaTime = dt;
    unscaledTime += dt;
    if (snapTime) {
        deltaTime = std::max(0.0, *snapTime - time);
        time = std::max(time, *snapTime);
    } else {
        deltaTime = dt * timeScale;
        time += deltaTime;
    }
}

// Start, once, before the first Update of every component that became live; only started
// components join the per-frame lists, so hidden templates and panels cost nothing per frame.
void Engine::StartPending() {
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i];
        if (!c) continue;
        pendingStart_[i] = nullptr;
        c->startQueued_ = false;
        if (c->started_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        c->startOrder_ = ++startCount_;
        // A hook its class lacks is known once it ran (a kept scene's components know it from their
        // last entry): no list for it then.
        c->listed_ = 0;
        if (!c->noLateUpdate_) {
            lateUpdaters_.push_back(c);
            c->listed_ |= Component::kInLateUpdate;
        }
        if (!c->noFixedUpdate_) {
            fixedUpdaters_.push_back(c);
            c->listed_ |= Component::kInFixedUpdate;
        }
        if (!c->updateAsleep_ && !c->noUpdate_) {
            updaters_.push_back(c);
            c->listed_ |= Component::kInUpdate;
        }
        if (c->hooks_ & Component::kStart) c->Start();
    }
    pendingStart_.clear();  // every entry was taken, those the Starts queued included
}

// Fixed steps on the accumulated scaled time (none to run when nobody has fixed-step work).
void Engine::RunFixedSteps() {
    if (listHoles_) Compact(fixedUpdaters_);
    fixedAccumulator_ += deltaTime;
    if (fixedUpdaters_.empty()) fixedAccumulator_ = 0;
    while (fixedAccumulator_ + 1e-9 >= fixedDeltaTime && fixedDeltaTime > 0) {
        fixedAccumulator_ -= fixedDeltaTime;
        fixedTime += fixedDeltaTime;
        bool anyRan = false, anyCalled = false;
        for (size_t i = 0; i < fixedUpdaters_.size(); ++i) {
            Component* c = fixedUpdaters_[i];
            if (!c || !c->isActiveAndEnabled()) continue;
            if (c->fixedAsleep_) {
                anyRan = true;
                continue;
            }
            c->FixedUpdate();
            if (c->noFixedUpdate_ && fixedUpdaters_[i] == c) {
                fixedUpdaters_[i] = nullptr;
                listHoles_ = true;
                c->listed_ &= ~Component::kInFixedUpdate;
            } else {
                anyRan = anyCalled = true;
            }
        }
        // Nobody live has fixed-step work: the remaining steps of this frame would do nothing.
        if (!anyRan) {
            fixedAccumulator_ = 0;
            break;
        }
        // Everyone live sleeps, and only a FixedUpdate could have woken one: the rest of this
        // frame's steps just move the fixed clock, all at once (a long headless frame holds fifty).
        if (!anyCalled) {
            SkipFixedSteps();
            break;
        }
    }
}

void Engine::SkipFixedSteps() {
    double steps = std::floor((fixedAccumulator_ + 1e-9) / fixedDeltaTime);
    if (steps > 0) {
        fixedAccumulator_ -= steps * fixedDeltaTime;
        fixedTime += steps * fixedDeltaTime;
    }
    // The quotient may round either way across a step boundary: settle the last step one by one.
    while (fixedAccumulator_ + 1e-9 >= fixedDeltaTime) {
        fixedAccumulator_ -= fixedDeltaTime;
        fixedTime += fixedDeltaTime;
    }
    while (fixedAccumulator_ + 1e-9 < 0) {
        fixedAccumulator_ += fixedDeltaTime;
        fixedTime -= fixedDeltaTime;
    }
}

void Engine::RunUpdates() {
    for (updateCursor_ = 0; updateCursor_ < updaters_.size(); ++updateCursor_) {
        Component* c = updaters_[updateCursor_];
        if (!c || !c->isActiveAndEnabled()) continue;
        updatingOrder_ = c->startOrder_;
        c->Update();
        if (c->noUpdate_ && updaters_[updateCursor_] == c) {
            updaters_[updateCursor_] = nullptr;
            listHoles_ = true;
            c->listed_ &= ~Component::kInUpdate;
        }
    }
    updateCursor_ = kNotUpdating;
}

void Engine::RunLateUpdates() {
    for (size_t i = 0; i < lateUpdaters_.size(); ++i) {
        Component* c = lateUpdaters_[i];
        if (!c || !c->isActiveAndEnabled()) continue;
        c->LateUpdate();
        if (c->noLateUpdate_ && lateUpdaters_[i] == c) {
            lateUpdaters_[i] = nullptr;
            listHoles_ = true;
            c->listed_ &= ~Component::kInLateUpdate;
        }
    }
}

// End-of-frame waiters, then the queued destroys and a pending scene switch (with its own destroys),
// then the lists drop what left them and the frame's input is cleared.
void Engine::EndFrame() {
    RunEndOfFrame();
    FlushDestroys();
    ActivatePendingScene();
    FlushDestroys();
    if (listHoles_) {
        Compact(updaters_);
        Compact(lateUpdaters_);
        Compact(fixedUpdaters_);
        listHoles_ = false;
    }
    input.EndFrame();
}

}  // namespace engine
