#pragma once
// Web requests: fetch a page or download bytes; answers always arrive on the main thread.
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace engine {

// Limits of one request. Every transfer is bounded in time and size, so a dead server never stalls a screen.
struct WebOptions {
    double timeoutSeconds = 30;  // the whole transfer, redirects included
    double connectTimeoutSeconds = 10;
    size_t maxBodyBytes = 16u << 20;  // a longer body fails the request
    // PEM certificates trusted beside the system's store for https:// (the operator's own CA).
    std::string caFile;
};

// The outcome of one request. `ok` means the transfer completed and the HTTP status is below 400.
struct WebResponse {
    bool ok = false;
    long status = 0;    // 0 when no HTTP answer arrived
    std::string error;  // empty when ok
    std::string body;   // the raw bytes (a page, a picture)

    static WebResponse Success(std::string body, long status = 200) {
        return {true, status, {}, std::move(body)};
    }
    static WebResponse Failure(std::string error, long status = 0) {
        return {false, status, std::move(error), {}};
    }
};

// Sends requests. Each callback runs at most once, never inside Get, always from the main thread queue's
// Drain; destroying the client drops every answer not yet delivered.
class WebClient {
public:
    using Callback = std::function<void(WebResponse)>;

    virtual ~WebClient() = default;
    virtual void Get(const std::string& url, const WebOptions& options, Callback done) = 0;
    void Get(const std::string& url, Callback done) { Get(url, WebOptions{}, std::move(done)); }
};

}  // namespace engine
