// The push channel of a build without the network clients (a fuzz build: clang 14 can't compile Asio's
// coroutines with coverage instrumentation). It reaches no server: it never connects, and so never hands
// on a notification.
#include "platform/core/main_thread_queue.h"
#include "platform/net/push_channel.h"

namespace engine {

class PushChannel::Worker {};

PushChannel::PushChannel(const std::string&, std::string, MainThreadQueue&, Handler, PushChannelOptions)
    : worker_(std::make_shared<Worker>()) {}

PushChannel::~PushChannel() = default;

bool PushChannel::Connected() const {
    return false;
}

int PushChannel::Connections() const {
    return 0;
}

}  // namespace engine
