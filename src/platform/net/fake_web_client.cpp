/*
 * Plays the network's part in tests. Get records each request, then either delivers the canned
 * answer for its address or leaves it pending until Respond picks it. Both ways end in Deliver,
 * which posts the callback to the main thread queue.
 */
#include "platform/net/fake_web_client.h"

#include <algorithm>
#include <cstddef>

namespace engine {

FakeWebClient::FakeWebClient(MainThreadQueue& queue) : queue_(queue), alive_(std::make_shared<bool>(true)) {}

FakeWebClient::~FakeWebClient() {
    *alive_ = false;
}

void FakeWebClient::Get(const std::string& url, const WebOptions& options, Callback done) {
    requests_.push_back({url, options});
    auto canned = canned_.find(url);
    if (canned != canned_.end()) {
        Deliver(std::move(done), canned->second);
        return;
    }
    pending_.push_back({url, std::move(done)});
}

std::vector<std::string> FakeWebClient::RequestedUrls() const {
    std::vector<std::string> urls;
    for (const auto& request : requests_) urls.push_back(request.url);
    return urls;
}

std::vector<std::string> FakeWebClient::PendingUrls() const {
    std::vector<std::string> urls;
    for (const auto& pending : pending_) urls.push_back(pending.url);
    return urls;
}

bool FakeWebClient::Respond(const std::string& url, WebResponse response) {
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.url == url; });
    if (it == pending_.end()) return false;
    return Respond(static_cast<size_t>(it - pending_.begin()), std::move(response));
}

bool FakeWebClient::Respond(size_t index, WebResponse response) {
    if (index >= pending_.size()) return false;
    // Moved out first, because the erase destroys the entry that holds it.
    Callback done = std::move(pending_[index].done);
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
    Deliver(std::move(done), std::move(response));
    return true;
}

void FakeWebClient::SetCannedResponse(const std::string& url, WebResponse response) {
    canned_[url] = response;
    // Each Respond removes one pending request, so the loop ends by itself: with two waiting for
    // this address, the third call returns false.
    while (Respond(url, response)) {
    }
}

void FakeWebClient::Deliver(Callback done, WebResponse response) {
    // The job shares ownership of the flag, so it can still read it after the client is gone; it
    // then finds false and drops the answer.
    queue_.Post([alive = alive_, done = std::move(done), answer = std::move(response)]() mutable {
        if (*alive && done) done(std::move(answer));
    });
}

}  // namespace engine
