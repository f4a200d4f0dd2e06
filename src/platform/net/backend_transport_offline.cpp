// The backend transport of a build without the network clients (a fuzz build: clang 14 can't compile
// Asio's coroutines with coverage instrumentation). It reaches no server: every call fails as the real
// transport fails when nothing listens, and its answers come through the main thread's queue all the same.
#include <memory>

#include "platform/core/main_thread_queue.h"
#include "platform/net/backend_transport.h"

namespace engine {

namespace {

class OfflineTransport final : public BackendTransport {
public:
    explicit OfflineTransport(MainThreadQueue& mainThread) : mainThread_(mainThread) {}
    ~OfflineTransport() override { *alive_ = false; }

    void Post(const std::string& target, std::string, const std::string&, Answered done) override {
        ToMain([target, done = std::move(done)] { done(0, {}, Unreachable("POST " + target)); });
    }

    void Open(const std::string& target, Opened done) override {
        ToMain([target, done = std::move(done)] { done(nullptr, Unreachable("GET " + target)); });
    }

private:
    static BackendError Unreachable(const std::string& call) {
        return {"Cannot reach the server", call + ": this build has no network client"};
    }

    // Runs `fn` on the main thread unless the transport has gone by then.
    void ToMain(std::function<void()> fn) {
        mainThread_.Post([alive = alive_, fn = std::move(fn)] {
            if (*alive) fn();
        });
    }

    MainThreadQueue& mainThread_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<BackendTransport> MakeBackendTransport(const std::string&, MainThreadQueue& mainThread,
                                                       const TransportOptions&) {
    return std::make_unique<OfflineTransport>(mainThread);
}

}  // namespace engine
