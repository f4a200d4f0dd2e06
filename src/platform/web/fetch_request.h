#pragma once
// One request through the browser's fetch (emscripten_fetch), for the web client and the room calls.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct FetchRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeoutSeconds = 30;
};

// `done` hears the HTTP status (0 when no answer came: refused, timed out, not allowed) and the body,
// from the browser's event loop, never from inside StartFetch; callers hand it on to the main queue.
void StartFetch(const FetchRequest& request, std::function<void(long status, std::string body)> done);

}  // namespace engine
