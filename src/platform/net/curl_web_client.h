#pragma once
// WebClient over libcurl: every transfer runs on one worker thread that drives a curl multi handle, so
// slow servers overlap instead of queueing behind each other and the main thread never waits.
#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/main_thread_queue.h"
#include "platform/net/web_client.h"

namespace engine {

class CurlWebClient : public WebClient {
public:
    // Only http and https are fetched, redirects included (at most this many).
    static constexpr long kMaxRedirects = 5;

    // `queue` receives every answer and must outlive the client.
    explicit CurlWebClient(MainThreadQueue& queue);
    // Aborts the transfers in flight and joins the worker; no callback of this client runs afterwards,
    // not even one already posted to the queue.
    ~CurlWebClient() override;
    CurlWebClient(const CurlWebClient&) = delete;
    CurlWebClient& operator=(const CurlWebClient&) = delete;

    using WebClient::Get;
    // Counts as a job of the queue from this call until its answer is posted.
    void Get(const std::string& url, const WebOptions& options, Callback done) override;

private:
    struct Transfer;

    // Worker side: the transfer loop, starting one transfer, and handing an answer to the main thread.
    void Run();
    void Start(std::unique_ptr<Transfer> transfer, std::vector<std::unique_ptr<Transfer>>& active);
    void Finish(Transfer& transfer, CURLcode code);
    void Deliver(Transfer& transfer, WebResponse response);

    MainThreadQueue& queue_;
    // Cleared by the destructor; answers still waiting in the queue check it before calling back.
    std::shared_ptr<std::atomic<bool>> alive_;
    CURLM* multi_ = nullptr;

    std::mutex mutex_;  // guards incoming_ and stopping_
    std::vector<std::unique_ptr<Transfer>> incoming_;
    bool stopping_ = false;

    std::thread worker_;
};

}  // namespace engine
