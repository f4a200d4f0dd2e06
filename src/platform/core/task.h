#pragma once
// Timed sequences: C++20 coroutines owned by the component that starts them. A sequence waits with
// `co_await Wait(s)`, `NextFrame()`, `EndOfFrame()`, `WaitUntil(pred)` or another Task, and is never
// resumed once its owner is destroyed or it was stopped.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "platform/core/block_pool.h"

namespace engine {

class Component;
struct Routine;

class [[nodiscard]] Task {
public:
    struct promise_type {
        Routine* routine = nullptr;            // the started sequence this frame belongs to
        std::coroutine_handle<> continuation;  // the awaiting parent, if nested
        // Frames come and go with every sequence (a ball's move, a wait): kept by size for the next.
        static void* operator new(std::size_t size) { return BlockPool::Allocate(size); }
        static void operator delete(void* frame, std::size_t size) noexcept { BlockPool::Free(frame, size); }
        Task get_return_object() { return Task{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            void await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            Reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    bool Valid() const { return bool(handle_); }
    Handle handle() const { return handle_; }

    // Awaiting a Task runs it as a nested step of the awaiting sequence.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    void await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// Something the scheduler fires at a deadline. Entries hold weak references, so a destroyed owner
// simply drops out.
struct Timed : std::enable_shared_from_this<Timed> {
    virtual ~Timed() = default;
    virtual void Fire() = 0;
    uint64_t waitId = 0;  // the entry that may fire this; older entries are stale
};

// One started sequence: its root frame and the innermost frame currently waiting.
struct Routine : Timed {
    Component* owner = nullptr;
    Task root;
    std::coroutine_handle<> current;
    // The frame to run once the running one has suspended: a nested step starting, or the parent of one
    // that finished. Resume runs them one after the other, so nesting needs no deep stack and no tail
    // calls (WebAssembly has those only in recent browsers).
    std::coroutine_handle<> next;
    bool running = false;
    bool stopped = false;
    bool finished = false;
    void Fire() override { Resume(); }
    void Resume();
    bool Dead() const { return stopped || finished; }
};

// Opaque handle returned by StartCoroutine, for StopCoroutine.
using Coroutine = std::weak_ptr<Routine>;

struct WaitAwaiter {
    double seconds;
    bool realtime;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

struct FrameAwaiter {
    bool endOfFrame;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

// The predicate lives on the heap so the awaiter itself is trivially destructible: g++ 12 may destroy
// the temporaries of a co_await expression twice. A lambda whose captures need destroying (a
// shared_ptr, a string) is such a temporary too: name it in a local before awaiting it.
struct UntilAwaiter {
    std::function<bool()>* predicate;
    bool suspended = false;
    bool await_ready() const { return (*predicate)(); }
    void await_suspend(Task::Handle h);  // hands the predicate to the engine
    void await_resume() noexcept {
        if (!suspended) delete predicate;
    }
};

// Scaled-time wait, ending exactly at now + seconds.
inline WaitAwaiter Wait(double seconds) {
    return {seconds, false};
}
inline WaitAwaiter WaitRealtime(double seconds) {
    return {seconds, true};
}
inline FrameAwaiter NextFrame() {
    return {false};
}
inline FrameAwaiter EndOfFrame() {
    return {true};
}
template <typename F>
UntilAwaiter WaitUntil(F&& predicate) {
    return {new std::function<bool()>(std::forward<F>(predicate))};
}

}  // namespace engine
