#include "platform/core/component.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"

namespace engine {

struct Component::InvokeRec : Timed {
    Component* owner = nullptr;
    std::string key;
    std::function<void()> fn;
    double period = -1;  // < 0: once
    bool cancelled = false;
    void Fire() override {
        if (cancelled || !owner || owner->destroyed_) return;
        Component* o = owner;
        if (period >= 0) {
            // Repeat on exact multiples of the period, whatever the frame length.
            o->gameObject()->engine().Schedule(Self(), o->gameObject()->engine().time + period, false);
        } else {
            cancelled = true;
        }
        auto call = fn;  // the call may cancel (and drop) this record
        call();
        if (cancelled && !o->destroyed_) {
            auto& list = o->invokes_;
            list.erase(std::remove_if(list.begin(), list.end(), [](auto& r) { return r->cancelled; }), list.end());
        }
    }
    std::shared_ptr<Timed> Self() {
        for (auto& r : owner->invokes_)
            if (r.get() == this) return r;
        return nullptr;
    }
};

GameObject* CloneMap::Map(GameObject* original) const {
    auto it = map_.find(original);
    return it == map_.end() ? original : it->second;
}

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (gameObject_) gameObject_->engine().structureVersion++;
    if (gameObject_ && gameObject_->activeInHierarchy()) ActiveChanged(enabled);
}

bool Component::isActiveAndEnabled() const {
    return !destroyed_ && enabled_ && gameObject_ && gameObject_->activeInHierarchy();
}

void Component::RunAwakeIfNeeded() {
    if (awoken_) return;
    awoken_ = true;
    Awake();
}

void Component::ActiveChanged(bool nowActive) {
    bool live = nowActive && enabled_ && !destroyed_;
    if (live == live_) return;
    live_ = live;
    if (live) {
        if (!started_ && !startQueued_) {
            startQueued_ = true;
            gameObject_->engine().pendingStart_.push_back(this);
        }
        OnEnable();
    } else {
        OnDisable();
    }
}

Coroutine Component::StartCoroutine(Task task) {
    if (!task.Valid() || destroyed_ || !gameObject_ || !gameObject_->activeInHierarchy()) return {};
    auto routine = std::make_shared<Routine>();
    routine->owner = this;
    routine->current = task.handle();
    task.handle().promise().routine = routine.get();
    routine->root = std::move(task);
    routines_.push_back(routine);
    // Runs at once up to its first wait, as engines do.
    routine->Resume();
    return routine;
}

void Component::StopCoroutine(const Coroutine& handle) {
    auto routine = handle.lock();
    if (!routine || routine->owner != this) return;
    routine->stopped = true;
    if (!routine->running) SweepRoutines();
}

void Component::StopAllCoroutines() {
    bool anyRunning = false;
    for (auto& r : routines_) {
        r->stopped = true;
        anyRunning |= r->running;
    }
    if (!anyRunning) SweepRoutines();
}

size_t Component::RunningCoroutines() const {
    return std::count_if(routines_.begin(), routines_.end(), [](auto& r) { return !r->Dead(); });
}

void Component::SweepRoutines() {
    // Frames of running sequences are destroyed later, once they are back in a wait.
    std::vector<std::shared_ptr<Routine>> keep, drop;
    for (auto& r : routines_) (r->Dead() && !r->running ? drop : keep).push_back(r);
    routines_ = std::move(keep);
    for (auto& r : drop) r->owner = nullptr;
    drop.clear();
}

void Component::DropRoutines() {
    for (auto& r : routines_) {
        r->stopped = true;
        r->owner = nullptr;
    }
    routines_.clear();
    for (auto& i : invokes_) i->cancelled = true;
    invokes_.clear();
}

void Component::Invoke(const std::string& key, std::function<void()> fn, double delay) {
    InvokeRepeating(key, std::move(fn), delay, -1);
}

void Component::InvokeRepeating(const std::string& key, std::function<void()> fn, double delay, double period) {
    if (destroyed_ || !gameObject_) return;
    auto rec = std::make_shared<InvokeRec>();
    rec->owner = this;
    rec->key = key;
    rec->fn = std::move(fn);
    rec->period = period;
    invokes_.push_back(rec);
    Engine& e = gameObject_->engine();
    e.Schedule(rec, e.time + std::max(0.0, delay), false);
}

void Component::CancelInvoke(const std::string& key) {
    for (auto& r : invokes_)
        if (r->key == key) r->cancelled = true;
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](auto& r) { return r->cancelled; }),
                   invokes_.end());
}

void Component::CancelInvoke() {
    for (auto& r : invokes_) r->cancelled = true;
    invokes_.clear();
}

bool Component::IsInvoking(const std::string& key) const {
    return std::any_of(invokes_.begin(), invokes_.end(), [&](auto& r) { return !r->cancelled && r->key == key; });
}

}  // namespace engine
