#include "platform/core/main_thread_queue.h"

#include <chrono>

namespace engine {

void MainThreadQueue::Post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(fn));
    size_.store(items_.size(), std::memory_order_release);
    posted_.notify_all();
}

bool MainThreadQueue::WaitForWork(double seconds) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return !items_.empty(); });
}

void MainThreadQueue::Drain() {
    // Nearly every frame finds nothing: no lock then. A post racing this check runs at the next drain,
    // as one made just after it would.
    if (Empty()) return;
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(items_);
        size_.store(0, std::memory_order_release);
    }
    for (auto& fn : batch) fn();
}

}  // namespace engine
