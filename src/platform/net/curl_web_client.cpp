#include "platform/net/curl_web_client.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/net/http_exchange.h"

namespace engine {

namespace {

constexpr const char* kAllowedProtocols = "http,https";
constexpr long kMaxConnections = 16;
constexpr double kLongestTimeoutSeconds = 600;

// libcurl's global state must be set up once, before any handle, and is kept for the whole process.
bool InitCurlOnce() {
    static const bool ready = [] {
        CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (code != CURLE_OK) Log::Error(std::string("libcurl init failed: ") + curl_easy_strerror(code));
        return code == CURLE_OK;
    }();
    return ready;
}

// A time limit in milliseconds for curl; never 0, which curl reads as "no limit".
long Millis(double seconds, double fallback) {
    if (!(seconds > 0)) seconds = fallback;  // also catches NaN
    seconds = std::min(seconds, kLongestTimeoutSeconds);
    return std::max(1L, std::lround(seconds * 1000));
}

}  // namespace

struct CurlWebClient::Transfer {
    std::string url;
    WebOptions options;
    Callback done;
    CURL* easy = nullptr;
    std::string body;
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
    }

    // curl's write callback: collects the body up to its limit; any other return than `count` aborts.
    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<Transfer*>(user);
        return AppendWithin(self->body, self->options.maxBodyBytes, self->tooLarge, data, size * count);
    }
};

CurlWebClient::CurlWebClient(MainThreadQueue& queue)
    : queue_(queue), alive_(std::make_shared<std::atomic<bool>>(true)) {
    if (InitCurlOnce()) multi_ = curl_multi_init();
    if (!multi_) {
        Log::Error("Web client unavailable: every request will fail");
        return;
    }
    curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, kMaxConnections);
    worker_ = std::thread([this] { Run(); });
}

CurlWebClient::~CurlWebClient() {
    alive_->store(false, std::memory_order_release);
    if (!multi_) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    worker_.join();
    curl_multi_cleanup(multi_);
}

void CurlWebClient::Get(const std::string& url, const WebOptions& options, Callback done) {
    auto transfer = std::make_unique<Transfer>();
    transfer->url = url;
    transfer->options = options;
    transfer->done = std::move(done);
    queue_.BeginJob();
    if (!multi_) {
        Deliver(*transfer, WebResponse::Failure("web client unavailable"));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
}

void CurlWebClient::Run() {
    std::vector<std::unique_ptr<Transfer>> active;
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> fresh;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            fresh.swap(incoming_);
        }
        for (auto& transfer : fresh) Start(std::move(transfer), active);

        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = std::find_if(active.begin(), active.end(),
                                   [&](const auto& t) { return t->easy == message->easy_handle; });
            if (it == active.end()) continue;
            CURLcode code = message->data.result;  // read before the message is invalidated below
            curl_multi_remove_handle(multi_, (*it)->easy);
            Finish(**it, code);
            active.erase(it);
        }
        // Sleeps until a socket is ready, a curl timer fires, or Get/the destructor wakes us.
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }

    // Shutting down: abort what is in flight and forget what never started; no answer is posted.
    for (auto& transfer : active) {
        curl_multi_remove_handle(multi_, transfer->easy);
        queue_.EndJob();
    }
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < incoming_.size(); ++i) queue_.EndJob();
    incoming_.clear();
}

void CurlWebClient::Start(std::unique_ptr<Transfer> transfer,
                          std::vector<std::unique_ptr<Transfer>>& active) {
    Transfer& t = *transfer;
    t.easy = curl_easy_init();
    if (!t.easy) {
        Deliver(t, WebResponse::Failure("could not create a request"));
        return;
    }
    // The protocol limits guard against file:// and friends, also behind redirects: refuse rather than
    // fetch without them.
    if (curl_easy_setopt(t.easy, CURLOPT_URL, t.url.c_str()) != CURLE_OK ||
        curl_easy_setopt(t.easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) != CURLE_OK ||
        curl_easy_setopt(t.easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols) != CURLE_OK) {
        Deliver(t, WebResponse::Failure("unusable address"));
        return;
    }
    long timeout = Millis(t.options.timeoutSeconds, WebOptions{}.timeoutSeconds);
    long connectTimeout =
        std::min(timeout, Millis(t.options.connectTimeoutSeconds, WebOptions{}.connectTimeoutSeconds));
    curl_easy_setopt(t.easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(t.easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(t.easy, CURLOPT_CONNECTTIMEOUT_MS, connectTimeout);
    curl_easy_setopt(t.easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.options.maxBodyBytes));
    curl_easy_setopt(t.easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(t.easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(t.easy, CURLOPT_USERAGENT, "Velmora/" VELMORA_VERSION);
    curl_easy_setopt(t.easy, CURLOPT_ERRORBUFFER, t.errorText);
    curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &Transfer::Write);
    curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t);
    // Debian's curl also looks in /etc/ssl/certs, so the system's store stays trusted beside the file.
    if (!t.options.caFile.empty()) curl_easy_setopt(t.easy, CURLOPT_CAINFO, t.options.caFile.c_str());
    if (curl_multi_add_handle(multi_, t.easy) != CURLM_OK) {
        Deliver(t, WebResponse::Failure("could not start the request"));
        return;
    }
    active.push_back(std::move(transfer));
}

void CurlWebClient::Finish(Transfer& t, CURLcode code) {
    WebResponse response;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &response.status);
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        response.error = "response larger than " + std::to_string(t.options.maxBodyBytes) + " bytes";
    } else if (code != CURLE_OK) {
        response.error = t.errorText[0] ? t.errorText : curl_easy_strerror(code);
    } else if (response.status >= 400) {
        response.error = "HTTP status " + std::to_string(response.status);
        response.body = std::move(t.body);  // the server's error page, for whoever wants it
    } else {
        response.ok = true;
        response.body = std::move(t.body);
    }
    Deliver(t, std::move(response));
}

void CurlWebClient::Deliver(Transfer& t, WebResponse response) {
    queue_.Post([alive = alive_, done = std::move(t.done), answer = std::move(response)]() mutable {
        if (alive->load(std::memory_order_acquire) && done) done(std::move(answer));
    });
    queue_.EndJob();  // after the post, so "no jobs and an empty queue" really means nothing is coming
}

}  // namespace engine
