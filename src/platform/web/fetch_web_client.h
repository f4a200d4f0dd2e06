#pragma once
// WebClient over the browser's fetch (emscripten_fetch): the page's own event loop runs the transfers,
// so nothing waits and no thread is needed. Only http and https are fetched.
#include <memory>
#include <string>

#include "platform/core/main_thread_queue.h"
#include "platform/net/web_client.h"

namespace engine {

class FetchWebClient : public WebClient {
public:
    // `queue` receives every answer and must outlive the client.
    explicit FetchWebClient(MainThreadQueue& queue);
    // No callback of this client runs afterwards, not even one already posted to the queue.
    ~FetchWebClient() override;
    FetchWebClient(const FetchWebClient&) = delete;
    FetchWebClient& operator=(const FetchWebClient&) = delete;

    using WebClient::Get;
    void Get(const std::string& url, const WebOptions& options, Callback done) override;

private:
    MainThreadQueue& queue_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace engine
