/*
 * Runs a request on a fresh libcurl handle and blocks until it ends. HttpExchange lends libcurl a
 * Sink from its own stack; during curl_easy_perform the Sink's callbacks collect the body through
 * AppendWithin and watch the caller's abort flag. Either callback can end the transfer early. The
 * outcome is then sorted into a status with a body, or an error text without them, and a partly
 * received body is dropped.
 */
#include "platform/net/http_exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

namespace engine {

namespace {

constexpr double kLongestTimeoutSeconds = 120;

struct Sink {
    std::string body;
    size_t limit = 0;
    bool tooLarge = false;
    const std::atomic<bool>* abort = nullptr;

    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Sink*>(user);
        return AppendWithin(self->body, self->limit, self->tooLarge, data, size * count);
    }
    // Non-zero stops the transfer.
    static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* self = static_cast<Sink*>(user);
        return self->abort && self->abort->load(std::memory_order_acquire) ? 1 : 0;
    }
};

}  // namespace

HttpResponse HttpExchange(const HttpRequest& request) {
    HttpResponse response;
    // A function-local static is initialised once even when several threads arrive together, so
    // libcurl's global setup isn't repeated. If it failed, later calls end in the error below as
    // well.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(ready ? curl_easy_init() : nullptr,
                                                             &curl_easy_cleanup);
    if (!easy) {
        response.error = "could not create a request";
        return response;
    }
    CURL* e = easy.get();
    Sink sink;
    sink.limit = request.maxBodyBytes;
    sink.abort = request.abort;
    char errorText[CURL_ERROR_SIZE] = {};
    if (curl_easy_setopt(e, CURLOPT_URL, request.url.c_str()) != CURLE_OK ||
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK) {
        response.error = "unusable address";
        return response;
    }
    double seconds = request.timeoutSeconds > 0 ? request.timeoutSeconds : 15;
    // libcurl takes a timeout of 0 as no limit, so the result is at least 1 ms: 0.0002 s rounds to
    // 0 and becomes 1, while 300 s is cut to 120000 ms.
    long millis = std::max(1L, std::lround(std::min(seconds, kLongestTimeoutSeconds) * 1000));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, millis);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::min(millis, 10000L));
    // Without this, libcurl may time out name lookups with signals, which doesn't suit a process
    // with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Velmora/" VELMORA_VERSION);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Sink::Write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Sink::Progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &sink);
    // Progress reporting is off by default in libcurl; unless it is switched on, Sink::Progress
    // isn't called and the abort flag goes unnoticed.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    if (request.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the text, so request.body must stay unchanged
        // until curl_easy_perform returns.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.c_str());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl_slist* headers = nullptr;
    for (const auto& h : request.headers) headers = curl_slist_append(headers, h.c_str());
    if (request.method == "POST")
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "Accept: application/json");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);

    CURLcode code = curl_easy_perform(e);
    curl_slist_free_all(headers);
    // Looked at before the code, because a refused write comes back as a general write error that
    // would hide the real reason.
    if (sink.tooLarge) {
        response.error = "response larger than " + std::to_string(request.maxBodyBytes) + " bytes";
    } else if (code == CURLE_ABORTED_BY_CALLBACK) {
        response.error = "aborted";
    } else if (code != CURLE_OK) {
        response.error = errorText[0] ? errorText : curl_easy_strerror(code);
    } else {
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
        response.body = std::move(sink.body);
    }
    return response;
}

size_t AppendWithin(std::string& body, size_t limit, bool& tooLarge, const char* data,
                    size_t bytes) noexcept {
    // The caller must pass a body already within the limit, or this subtraction wraps. With a
    // limit of 10 and 8 bytes held, 2 more fit and 3 are refused whole.
    if (bytes > limit - body.size()) {  // the body never passes the limit
        tooLarge = true;
        return 0;
    }
    try {
        body.append(data, bytes);
    } catch (...) {  // nothing may unwind through libcurl
        return 0;
    }
    return bytes;
}

}  // namespace engine
