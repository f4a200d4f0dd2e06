#pragma once
// One blocking HTTP request for the sign-in clients' worker threads: a method, headers and a body,
// bounded in time and size, no redirects followed (a token endpoint that redirects is misconfigured),
// and abortable from another thread.
#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace engine {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::string body;
    double timeoutSeconds = 15;
    size_t maxBodyBytes = 1u << 20;
    // Set from another thread to end the request early; it then fails with "aborted".
    const std::atomic<bool>* abort = nullptr;
};

struct HttpResponse {
    long status = 0;    // 0 when no HTTP answer arrived
    std::string error;  // why no answer arrived; empty when one did (whatever its status)
    std::string body;
    bool Answered() const { return error.empty(); }
};

HttpResponse HttpExchange(const HttpRequest& request);

// The body half of a curl write callback: appends `bytes` unless the body would pass `limit` (then
// `tooLarge` is set) and returns what curl must be told, any other value than `bytes` aborting. Never throws.
size_t AppendWithin(std::string& body, size_t limit, bool& tooLarge, const char* data, size_t bytes) noexcept;

// "a=1&b=2" of the pairs, each name and value percent-encoded.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);
std::string PercentEncode(const std::string& text);
// The decoded pairs of a query or form text; a later duplicate name wins.
std::map<std::string, std::string> ParseQuery(const std::string& query);

// Whether a credential may travel to this address: https anywhere, plain http only to this machine.
bool SecureOrLoopback(const std::string& url);

}  // namespace engine
