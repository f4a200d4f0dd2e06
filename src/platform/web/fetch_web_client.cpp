#include "platform/web/fetch_web_client.h"

#include <emscripten/fetch.h>

#include <cstring>
#include <utility>

namespace engine {

struct FetchWebClient::Transfer {
    MainThreadQueue* queue = nullptr;
    std::shared_ptr<bool> alive;
    size_t maxBodyBytes = 0;
    Callback done;

    // Hands the answer to the next drain of the queue; a client destroyed meanwhile drops it.
    void Deliver(WebResponse response) {
        queue->Post([alive = alive, done = std::move(done), answer = std::move(response)]() mutable {
            if (*alive && done) done(std::move(answer));
        });
        queue->EndJob();
    }
};

namespace {

void Finished(emscripten_fetch_t* fetch) {
    auto* t = static_cast<FetchWebClient::Transfer*>(fetch->userData);
    const long status = long(fetch->status);
    WebResponse response;
    if (status == 0) {
        response = WebResponse::Failure("no answer from the server");
    } else if (fetch->numBytes > t->maxBodyBytes) {
        response = WebResponse::Failure("the answer is too long", status);
    } else {
        std::string body(fetch->data, size_t(fetch->numBytes));
        if (status >= 400) {
            response = WebResponse::Failure("HTTP status " + std::to_string(status), status);
            response.body = std::move(body);  // the server's error page, for whoever wants it
        } else {
            response = WebResponse::Success(std::move(body), status);
        }
    }
    emscripten_fetch_close(fetch);
    t->Deliver(std::move(response));
    delete t;
}

}  // namespace

FetchWebClient::FetchWebClient(MainThreadQueue& queue) : queue_(queue) {}

FetchWebClient::~FetchWebClient() {
    *alive_ = false;
}

void FetchWebClient::Get(const std::string& url, const WebOptions& options, Callback done) {
    auto* t = new Transfer{&queue_, alive_, options.maxBodyBytes, std::move(done)};
    queue_.BeginJob();
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
        t->Deliver(WebResponse::Failure("only http and https addresses are fetched"));
        delete t;
        return;
    }
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = unsigned(options.timeoutSeconds * 1000);
    attr.userData = t;
    attr.onsuccess = Finished;
    attr.onerror = Finished;
    emscripten_fetch(&attr, url.c_str());
}

}  // namespace engine
