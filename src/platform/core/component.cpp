#include "platform/core/component.h"

#include <algorithm>

#include "platform/core/block_pool.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"

namespace engine {

void Component::InvokeRec::Fire() {
    if (cancelled || !owner || owner->destroyed_) return;
    Component* o = owner;
    Engine& engine = o->gameObject()->engine();
    // The scheduler holds the record while it fires, so the call may cancel it, start another under
    // its key or destroy the owner.
    if (period >= 0) {
        // Repeat on exact multiples of the period, whatever the frame length.
        engine.Schedule(*this, engine.time + period, false);
    } else {
        cancelled = true;
    }
    Call();
    if (cancelled && !o->destroyed_) o->DropCancelledInvokes();
}

GameObject* CloneMap::Map(GameObject* original) const {
    auto byFrom = [](const auto& a, const auto& b) {
        return std::less<const GameObject*>()(a.first, b.first);
    };
    if (!sorted_) {
        std::sort(pairs_.begin(), pairs_.end(), byFrom);
        sorted_ = true;
    }
    const std::pair<const GameObject*, GameObject*> key{original, nullptr};
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key, byFrom);
    return it == pairs_.end() || it->first != original ? original : it->second;
}

Component::~Component() = default;

std::weak_ptr<void> Component::lifetime() const {
    if (!token_) token_ = std::make_shared<char>(0);
    return token_;
}

void* Component::operator new(std::size_t size) {
    return BlockPool::Allocate(size);
}
void Component::operator delete(void* p, std::size_t size) noexcept {
    BlockPool::Free(p, size);
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (gameObject_) {
        gameObject_->engine().ComponentsChanged(gameObject_);
        if (hitPart() != HitPart::None) gameObject_->ForgetHitSummary();
    }
    if (gameObject_ && gameObject_->activeInHierarchy()) ActiveChanged(enabled);
}

void Component::SetUpdateAsleep(bool asleep) {
    if (asleep == updateAsleep_) return;
    updateAsleep_ = asleep;
    if (!gameObject_ || !started_ || noUpdate_) return;
    if (asleep)
        gameObject_->engine().DropUpdater(this);
    else
        gameObject_->engine().RestoreUpdater(this);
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
        if (hooks_ & kOnEnable) OnEnable();
    } else if (hooks_ & kOnDisable) {
        OnDisable();
    }
}

Coroutine Component::StartCoroutine(Task task) {
    if (!task.Valid() || destroyed_ || !gameObject_ || !gameObject_->activeInHierarchy()) return {};
    auto routine = std::allocate_shared<Routine>(PoolAllocator<Routine>());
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
    // Asked of every component an object hides: most have none.
    if (routines_.empty()) return;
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
    auto sweepable = [](const std::shared_ptr<Routine>& r) { return r->Dead() && !r->running; };
    if (std::none_of(routines_.begin(), routines_.end(), sweepable)) return;
    // Destroying a frame may start or stop sequences, so the list is settled first and the frames
    // go afterwards, in order. They wait on the engine's scratch list: a sweep follows nearly every
    // finished sequence, and nested sweeps stack up behind ours.
    auto& drop = gameObject_->engine().sweptRoutines_;
    const size_t first = drop.size();
    size_t kept = 0;
    for (size_t i = 0; i < routines_.size(); ++i) {
        if (sweepable(routines_[i]))
            drop.push_back(std::move(routines_[i]));
        else if (kept++ != i)
            routines_[kept - 1] = std::move(routines_[i]);
    }
    routines_.resize(kept);
    for (size_t i = first; i < drop.size(); ++i) drop[i]->owner = nullptr;
    for (size_t i = first; i < drop.size(); ++i) drop[i].reset();
    drop.resize(first);
}

void Component::DisableForDestroy() {
    if (!live_) return;
    live_ = false;
    if (hooks_ & kOnDisable) OnDisable();
}

void Component::EndRoutines() {
    for (auto& r : routines_) {
        r->stopped = true;
        r->owner = nullptr;
    }
    routines_.clear();
    for (auto& i : invokes_) i->cancelled = true;
    invokes_.clear();
}

void Component::Arm(std::shared_ptr<InvokeRec> record, double delay, double period) {
    record->owner = this;
    record->period = period;
    Engine& e = gameObject_->engine();
    e.Schedule(*record, e.time + std::max(0.0, delay), false);
    invokes_.push_back(std::move(record));
}

void Component::CancelInvoke(InvokeKey key) {
    for (auto& r : invokes_)
        if (r->key == key) r->cancelled = true;
    DropCancelledInvokes();
}

void Component::DropCancelledInvokes() {
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](auto& r) { return r->cancelled; }),
                   invokes_.end());
}

void Component::CancelInvoke() {
    for (auto& r : invokes_) r->cancelled = true;
    invokes_.clear();
}

bool Component::IsInvoking(InvokeKey key) const {
    return std::any_of(invokes_.begin(), invokes_.end(),
                       [&](auto& r) { return !r->cancelled && r->key == key; });
}

}  // namespace engine
