#pragma once
// Hands work from worker threads to the main thread: workers Post, the frame loop Drains at the start
// of each frame, so callbacks always run between frames' hooks, never on a worker.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
public:
    void Post(std::function<void()> fn);
    // Runs everything posted so far (work posted while draining waits for the next drain).
    void Drain();
    bool Empty() const { return size_.load(std::memory_order_acquire) == 0; }
    // Blocks until something is posted or `seconds` of real time passed; true when something is
    // waiting. For loops that pace a headless run by a real peer instead of sleeping.
    bool WaitForWork(double seconds);
    // Worker jobs still running whose results will be posted here: keeps headless runs from
    // fast-forwarding past them.
    void BeginJob() { jobs_.fetch_add(1, std::memory_order_acq_rel); }
    void EndJob() { jobs_.fetch_sub(1, std::memory_order_acq_rel); }
    int PendingJobs() const { return jobs_.load(std::memory_order_acquire); }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<std::function<void()>> items_;
    std::atomic<size_t> size_{0};
    std::atomic<int> jobs_{0};
};

}  // namespace engine
