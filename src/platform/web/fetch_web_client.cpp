/*
 * Turns a finished fetch into a WebResponse and delivers it through the main thread's queue. Get
 * checks the scheme, starts the fetch and hands both refusals and answers to the same deliver
 * function, so the callback does not run inside Get. The shared alive flag, not the client itself,
 * travels with the answer.
 */
#include "platform/web/fetch_web_client.h"

#include <utility>

#include "platform/web/fetch_request.h"

namespace engine {

namespace {

WebResponse Answer(long status, std::string body, size_t maxBodyBytes) {
    if (status == 0) return WebResponse::Failure("no answer from the server");
    // Measured on the complete body: a limit of 1000 lets 1000 bytes through and turns 1001 into a
    // failure. An error page over the limit is dropped here as well.
    if (body.size() > maxBodyBytes) return WebResponse::Failure("the answer is too long", status);
    if (status >= 400) {
        WebResponse response = WebResponse::Failure("HTTP status " + std::to_string(status), status);
        response.body = std::move(body);  // the server's error page, for whoever wants it
        return response;
    }
    return WebResponse::Success(std::move(body), status);
}

}  // namespace

FetchWebClient::FetchWebClient(MainThreadQueue& queue) : queue_(queue) {}

FetchWebClient::~FetchWebClient() {
    *alive_ = false;
}

void FetchWebClient::Get(const std::string& url, const WebOptions& options, Callback done) {
    // Matched by the EndJob in deliver, which both the refused address and the finished fetch go
    // through.
    queue_.BeginJob();
    // Hands the answer to the next drain of the queue; a client destroyed meanwhile drops it.
    auto deliver = [queue = &queue_, alive = alive_, done = std::move(done)](WebResponse response) mutable {
        queue->Post([alive, done = std::move(done), answer = std::move(response)]() mutable {
            if (*alive && done) done(std::move(answer));
        });
        queue->EndJob();
    };
    if (!url.starts_with("http://") && !url.starts_with("https://")) {
        deliver(WebResponse::Failure("only http and https addresses are fetched"));
        return;
    }
    FetchRequest request;
    request.url = url;
    request.timeoutSeconds = options.timeoutSeconds;
    StartFetch(request, [deliver = std::move(deliver), limit = options.maxBodyBytes](
                            long status, std::string body) mutable {
        deliver(Answer(status, std::move(body), limit));
    });
}

}  // namespace engine
