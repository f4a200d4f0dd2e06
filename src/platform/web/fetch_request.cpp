/*
 * Starts a browser fetch and reports its end through one callback. The request, the header
 * pointers and the callback live in a heap object carried as the fetch's user data. Success and
 * error both end in Finished, which frees that object, so the status alone tells the outcomes
 * apart.
 */
#include "platform/web/fetch_request.h"

#include <emscripten/fetch.h>

#include <cstring>

namespace engine {

namespace {

// What a fetch in flight keeps: its texts must outlive the call that starts it.
struct Pending {
    FetchRequest request;
    std::vector<const char*> headers;
    std::function<void(long, std::string)> done;
};

void Finished(emscripten_fetch_t* fetch) {
    auto* pending = static_cast<Pending*>(fetch->userData);
    const long status = long(fetch->status);
    std::string body = fetch->data ? std::string(fetch->data, size_t(fetch->numBytes)) : std::string();
    // The body is copied out before this, because closing frees the fetch's data.
    emscripten_fetch_close(fetch);
    auto done = std::move(pending->done);
    delete pending;
    done(status, std::move(body));
}

}  // namespace

void StartFetch(const FetchRequest& request, std::function<void(long status, std::string body)> done) {
    auto* pending = new Pending{request, {}, std::move(done)};
    // Walks the copy in pending, not the caller's request, as the collected pointers must stay
    // valid during the transfer. One header gives three entries: name, value, null.
    for (const auto& [name, value] : pending->request.headers) {
        pending->headers.push_back(name.c_str());
        pending->headers.push_back(value.c_str());
    }
    pending->headers.push_back(nullptr);
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    // The init call zeroed the struct, so leaving its last byte alone keeps the method terminated.
    std::strncpy(attr.requestMethod, pending->request.method.c_str(), sizeof(attr.requestMethod) - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = unsigned(pending->request.timeoutSeconds * 1000);
    attr.requestHeaders = pending->headers.data();
    if (!pending->request.body.empty()) {
        attr.requestData = pending->request.body.data();
        attr.requestDataSize = pending->request.body.size();
    }
    attr.userData = pending;
    attr.onsuccess = Finished;
    attr.onerror = Finished;
    emscripten_fetch(&attr, pending->request.url.c_str());
}

}  // namespace engine
