#pragma once
// A recording WebClient for tests: keeps every request, and answers them when the test says so (by hand
// or from canned answers), still through the main thread queue like the real client.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/main_thread_queue.h"
#include "platform/net/web_client.h"

namespace engine {

class FakeWebClient : public WebClient {
public:
    struct Request {
        std::string url;
        WebOptions options;
    };

    // `queue` must outlive the client. Unlike the real client, unanswered requests are not queue jobs:
    // the test answers them in its own time, so a headless run never waits for them.
    explicit FakeWebClient(MainThreadQueue& queue);
    // Answers already posted but not yet drained are dropped, as with the real client.
    ~FakeWebClient() override;
    FakeWebClient(const FakeWebClient&) = delete;
    FakeWebClient& operator=(const FakeWebClient&) = delete;

    using WebClient::Get;
    // Records the request; with a canned answer for the address it is answered at once (posted).
    void Get(const std::string& url, const WebOptions& options, Callback done) override;

    // Every request ever made, in order, answered or not.
    const std::vector<Request>& Requests() const { return requests_; }
    std::vector<std::string> RequestedUrls() const;
    // Requests still waiting for an answer, oldest first.
    std::vector<std::string> PendingUrls() const;
    size_t PendingCount() const { return pending_.size(); }

    // Answers the oldest pending request for `url`, or the pending request at `index`; false if none.
    bool Respond(const std::string& url, WebResponse response);
    bool Respond(size_t index, WebResponse response);
    // Answers every later request for `url` (and those pending now) with a copy of `response`.
    void SetCannedResponse(const std::string& url, WebResponse response);
    void ClearCannedResponses() { canned_.clear(); }

private:
    struct Pending {
        std::string url;
        Callback done;
    };

    void Deliver(Callback done, WebResponse response);

    MainThreadQueue& queue_;
    std::shared_ptr<bool> alive_;  // main thread only: the fake has no worker
    std::vector<Request> requests_;
    std::vector<Pending> pending_;
    std::map<std::string, WebResponse> canned_;
};

}  // namespace engine
