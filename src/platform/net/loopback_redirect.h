#pragma once
// The receiving end of a browser sign-in: a listener on 127.0.0.1 at an ephemeral port that waits for
// the provider's redirect to one path, answers the browser with a short page and hands the query over.
// Requests for any other path are answered 404 and ignored.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace engine {

class LoopbackRedirect {
public:
    using Query = std::map<std::string, std::string>;
    // What a redirect's query means: the page to show the browser when it ends the wait, or none to
    // answer 400 and go on waiting (a request that isn't ours, such as one with a wrong `state`).
    using Judge = std::function<std::optional<std::string>(const Query&)>;

    // `path` starts with '/'.
    explicit LoopbackRedirect(std::string path);
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    bool listening() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port><path>"
    std::string RedirectUri() const;

    // The query of the first redirect `judge` takes; none when the deadline passes or `abort` is set.
    std::optional<Query> Wait(std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& abort,
                              const Judge& judge);

private:
    // Reads one request and answers it; the query when it was taken.
    std::optional<Query> Serve(int client, const Judge& judge);

    std::string path_;
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace engine
