#include "platform/core/task.h"

#include <string>
#include <utility>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace engine {

void Task::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    auto& p = h.promise();
    if (p.continuation) {
        // Back to the awaiting parent: it is now the innermost frame of the sequence.
        if (p.routine) {
            p.routine->current = p.continuation;
            p.routine->next = p.continuation;
        } else {
            p.continuation.resume();
        }
        return;
    }
    if (p.routine) p.routine->finished = true;
}

void Task::promise_type::unhandled_exception() {
    // A sequence that throws ends there; the frame goes on.
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Unhandled exception in a timed sequence: ") + e.what());
    } catch (...) {
        Log::Error("Unhandled exception in a timed sequence");
    }
    if (routine) routine->finished = true;
}

void Task::await_suspend(Handle parent) noexcept {
    auto& child = handle_.promise();
    child.routine = parent.promise().routine;
    child.continuation = parent;
    if (child.routine) {
        child.routine->current = handle_;
        child.routine->next = handle_;
    } else {
        handle_.resume();
    }
}

void Routine::Resume() {
    if (Dead() || running || !current) return;
    running = true;
    next = current;
    while (std::coroutine_handle<> frame = std::exchange(next, {})) frame.resume();
    running = false;
    // A sequence that finished or was stopped while running is dropped by its owner's sweep.
    if (Dead() && owner) owner->SweepRoutines();
}

// A routine with an owner is on its owner's list (leaving the list clears the owner), so it is held by
// a shared_ptr and the waits can refer to it weakly.
void WaitAwaiter::await_suspend(Task::Handle h) {
    Routine* r = h.promise().routine;
    if (!r || !r->owner) return;
    Engine& e = Engine::Current();
    double base = realtime ? e.unscaledTime : e.time;
    e.Schedule(*r, base + seconds, realtime);
}

void FrameAwaiter::await_suspend(Task::Handle h) {
    Routine* r = h.promise().routine;
    if (!r || !r->owner) return;
    Engine& e = Engine::Current();
    (endOfFrame ? e.endOfFrame_ : e.nextFrame_).push_back(r->weak_from_this());
}

void UntilAwaiter::await_suspend(Task::Handle h) {
    suspended = true;
    std::unique_ptr<std::function<bool()>> owned(predicate);
    Routine* r = h.promise().routine;
    if (!r || !r->owner) return;
    Engine::Current().waitUntil_.emplace_back(r->weak_from_this(), std::move(*owned));
}

}  // namespace engine
