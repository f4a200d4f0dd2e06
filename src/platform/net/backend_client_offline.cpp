// The backend client of a build without the network clients (a fuzz build: clang 14 can't compile Asio's
// coroutines with coverage instrumentation). It reaches no server: every call fails as the real client
// fails when nothing listens, and its answers come through the main thread's queue all the same.
#include <memory>

#include "platform/core/main_thread_queue.h"
#include "platform/net/backend_client.h"

namespace engine {

class BackendWorker {
public:
    explicit BackendWorker(MainThreadQueue& queue) : mainThread(queue) {}

    // Runs `fn` on the main thread unless the client has gone by then.
    void ToMain(std::function<void()> fn) {
        mainThread.Post([alive = alive, fn = std::move(fn)] {
            if (*alive) fn();
        });
    }

    MainThreadQueue& mainThread;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

namespace {

BackendError Unreachable(const std::string& call) {
    return {"Cannot reach the server", call + ": this build has no network client"};
}

}  // namespace

BackendClient::BackendClient(std::string, MainThreadQueue& mainThread, BackendOptions) {
    worker_ = std::make_shared<BackendWorker>(mainThread);
}

BackendClient::~BackendClient() {
    *worker_->alive = false;
}

void BackendClient::SignIn(const std::string&, const std::string&, const BackendMap&, Done done) {
    worker_->ToMain([done = std::move(done)] { done(Unreachable("POST /auth")); });
}

void BackendClient::ChangePassword(const std::string&, Done done) {
    worker_->ToMain([done = std::move(done)] { done(Unreachable("POST /auth/password")); });
}

void BackendClient::SignOut(Done done) {
    worker_->ToMain([done = std::move(done)] { done(Unreachable("POST /auth/logout")); });
}

void BackendClient::CreateOrJoinRoom(const std::string&, const std::string&, bool, const BackendMap&,
                                     const BackendMap&, RoomDone done) {
    RoomCall("/rooms/create-or-join", {}, std::move(done), std::nullopt);
}

void BackendClient::JoinRoom(const std::string& roomId, const BackendMap& joinData, RoomDone done) {
    JoinRoom(roomId, joinData, std::nullopt, std::move(done));
}

void BackendClient::JoinRoom(const std::string&, const BackendMap&, std::optional<size_t>, RoomDone done) {
    RoomCall("/rooms/join", {}, std::move(done), std::nullopt);
}

void BackendClient::RoomCall(const std::string& target, std::string, RoomDone done, std::optional<size_t>,
                             bool) {
    worker_->ToMain([target, done = std::move(done)] { done(nullptr, Unreachable("POST " + target)); });
}

void BackendClient::ListRooms(const std::string&, const BackendMap&, int, int, ListDone done) {
    worker_->ToMain([done = std::move(done)] { done({}, Unreachable("POST /rooms/list")); });
}

}  // namespace engine
