/*
 * Runs a Facebook device login and Graph requests without blocking the frame loop. The `Poller`
 * coroutine asks for a code, shows it and polls, and each way out of it goes through `EndLogin`,
 * which sets the access token that `Api` later sends. Requests from both go through `Send` into
 * `jobs_`, where one worker thread takes them in order and posts each answer back to the main
 * thread. Login state is touched without a lock because handlers run there; `mutex_` guards only
 * what the worker shares. Posted answers check `alive_` first, so they do nothing once the client
 * is gone.
 */
#include "platform/net/desktop_facebook_client.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// The bounds of the polling interval and of a code's life, whatever the provider says.
constexpr double kShortestInterval = 1, kLongestInterval = 60, kSlowDownStep = 5;
constexpr double kLongestCodeLife = 30 * 60;

// A `subcode` of 0 matches none of the login status subcodes, so an error without one counts as
// final.
struct GraphError {
    std::string message;
    int subcode = 0;
};

// The `error` object of a Graph answer, if it carries one.
std::optional<GraphError> ErrorOf(const Json& body) {
    // A body that failed to parse is not an object either, so callers can pass the result of a
    // non-throwing parse straight in.
    if (!body.is_object() || !body.contains("error")) return std::nullopt;
    const Json& e = body["error"];
    GraphError error;
    if (e.is_object()) {
        if (e.contains("message") && e["message"].is_string()) error.message = e["message"];
        if (e.contains("error_subcode") && e["error_subcode"].is_number_integer())
            error.subcode = e["error_subcode"];
    } else if (e.is_string()) {
        error.message = e;
    }
    // An `error` of an unexpected type, or one without a text message, still counts as an error;
    // only its wording is lost.
    if (error.message.empty()) error.message = "unknown error";
    return error;
}

// A missing key, a value of another type and an unparsed body all give "", so callers need only
// one test for empty.
std::string TextOf(const Json& body, const char* key) {
    return body.is_object() && body.contains(key) && body[key].is_string() ? body[key].get<std::string>()
                                                                           : "";
}

double NumberOf(const Json& body, const char* key, double fallback) {
    return body.is_object() && body.contains(key) && body[key].is_number() ? body[key].get<double>()
                                                                           : fallback;
}

}  // namespace

// Carries one device login on the frame loop's clock: ask for a code, show it, poll until an answer.
// Polls wait on the unscaled clock, since the game is paused (time scale 0) while the panel covers it.
class DesktopFacebookClient::Poller : public Component {
public:
    Poller(DesktopFacebookClient* client, std::string scope) : client_(client), scope_(std::move(scope)) {}

    // The predicates capture a plain pointer: g++ 12 may destroy a co_await's temporaries twice, and
    // the slot outlives the routine anyway.
    Task Run() {
        // `Ask` empties the slot before it sends, so the wait below can only end on the answer to
        // this request.
        Ask(client_->Form("device/login", {{"access_token", client_->AppToken()}, {"scope", scope_}}));
        co_await WaitUntil([reply = reply_.get()] { return reply->has_value(); });
        if (!Begin()) co_return client_->EndLogin("");
        for (;;) {
            // The wait comes before the first poll too, and `interval_` is read anew each turn, so
            // a slow-down answer takes effect from the next poll.
            co_await WaitRealtime(interval_);
            if (client_->engine_.unscaledTime >= expires_) {
                Log::Info("Facebook device login: the code expired");
                co_return client_->EndLogin("");
            }
            Ask(client_->Form("device/login_status",
                              {{"access_token", client_->AppToken()}, {"code", code_}}));
            co_await WaitUntil([reply = reply_.get()] { return reply->has_value(); });
            // `token_` is empty unless the login was approved, so one call covers both endings.
            if (!Polled()) co_return client_->EndLogin(token_);
        }
    }

private:
    // Takes the device code's answer and shows the panel; false when there is no code to show.
    bool Begin() {
        // The first dereference reaches the shared slot, the second the answer in it; `Run` gets
        // here only once the slot is filled.
        const HttpResponse& reply = **reply_;
        Json start = Json::parse(reply.body, nullptr, false);
        code_ = TextOf(start, "code");
        const std::string userCode = TextOf(start, "user_code"), address = TextOf(start, "verification_uri");
        // All three texts are needed: `code` for the polls, the user code and address for the
        // player. An address that doesn't start with "http" is never handed to the browser.
        if (reply.status != 200 || code_.empty() || userCode.empty() || !address.starts_with("http")) {
            auto error = ErrorOf(start);
            Log::Warning("Facebook device login could not start: " +
                         (!reply.Answered() ? reply.error
                          : error           ? error->message
                                            : "HTTP status " + std::to_string(reply.status)));
            return false;
        }
        // In seconds: a missing interval gives 5, an interval of 0 becomes 1 and one of 120
        // becomes 60.
        interval_ = std::clamp(NumberOf(start, "interval", 5), kShortestInterval, kLongestInterval);
        // Kept as a point on the unscaled clock rather than a duration. A life of 7200 seconds is
        // cut to 1800, a missing one counts as 420, and a negative one becomes 0, so the code has
        // expired by the first check.
        expires_ = client_->engine_.unscaledTime +
                   std::clamp(NumberOf(start, "expires_in", 420), 0.0, kLongestCodeLife);
        // The panel's handlers capture the client and the browser, not this component, which is
        // destroyed when the login ends.
        DesktopFacebookClient* client = client_;
        std::shared_ptr<Browser> browser = client->browser_;
        if (client->view_)
            client->view_->Show(
                userCode, address, [client] { client->EndLogin(""); },
                [browser, address] {
                    if (browser) browser->Open(address);
                });
        // False means the game is covered; `EndLogin` sends the matching true.
        if (client->onHide_) client->onHide_(false);
        if (browser) browser->Open(address);
        return true;
    }

    // Takes a poll's answer: true to poll again, false once the login ended (`token_` set if approved).
    bool Polled() {
        const HttpResponse& reply = **reply_;
        // A poll that got no answer is tried again at the next turn, until the code expires.
        if (!reply.Answered()) return true;
        Json status = Json::parse(reply.body, nullptr, false);
        // A 200 answer without a token isn't an approval; it falls through to the error checks
        // below.
        token_ = reply.status == 200 ? TextOf(status, "access_token") : "";
        if (!token_.empty()) return false;
        std::optional<GraphError> error = ErrorOf(status);
        if (error && error->subcode == kPendingSubcode) return true;
        if (error && error->subcode == kSlowDownSubcode) {
            // The longer interval lasts for the rest of the login: 5 becomes 10, then 15, while 58
            // stops at 60.
            interval_ = std::min(interval_ + kSlowDownStep, kLongestInterval);
            return true;
        }
        // Whatever isn't pending or a slow-down is final, including an answer with no `error`
        // object, which is logged by its HTTP status.
        Log::Info(error && error->subcode == kExpiredSubcode
                      ? std::string("Facebook device login: the code expired")
                      : "Facebook device login refused: " +
                            (error ? error->message : "HTTP status " + std::to_string(reply.status)));
        return false;
    }

    // The answer lands in a slot of its own: it may arrive after the login (and this component) ended.
    void Ask(HttpRequest request) {
        reply_->reset();
        // The handler shares ownership of the slot, so a late answer writes to live memory even
        // when the poller is gone.
        client_->Send(std::move(request), [reply = reply_](HttpResponse r) { *reply = std::move(r); });
    }

    DesktopFacebookClient* client_;
    std::string scope_;
    std::string code_, token_;
    double interval_ = 5, expires_ = 0;
    // An empty optional means the request is still out. One slot is enough, since `Run` waits for
    // each answer before it asks again.
    std::shared_ptr<std::optional<HttpResponse>> reply_ = std::make_shared<std::optional<HttpResponse>>();
};

// `worker_` is the last member declared, so the mutex, queue and flags that `Work` uses exist
// before the thread starts.
DesktopFacebookClient::DesktopFacebookClient(Engine& engine, FacebookSettings settings,
                                             std::shared_ptr<Browser> browser,
                                             std::shared_ptr<DeviceLoginView> view)
    : engine_(engine),
      settings_(std::move(settings)),
      browser_(std::move(browser)),
      view_(std::move(view)),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      worker_([this] { Work(); }) {}

// `alive_` falls first, so answers already posted turn into no-ops, and `abort_` is raised for the
// request in flight. `stopping_` is set under the mutex so the worker can't miss it between
// testing its condition and going to sleep. The join comes last, while all members still exist.
DesktopFacebookClient::~DesktopFacebookClient() {
    alive_->store(false, std::memory_order_release);
    abort_.store(true, std::memory_order_release);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void DesktopFacebookClient::Init(std::function<void()> onInitComplete,
                                 std::function<void(bool)> onHideUnity) {
    onHide_ = std::move(onHideUnity);
    // Nothing to fetch: a client with its app's id and token, and a Graph address a token may travel
    // to, is ready.
    initialized_ =
        !settings_.appId.empty() && !settings_.clientToken.empty() && SecureOrLoopback(settings_.graphUrl);
    if (!initialized_ && !settings_.graphUrl.empty() && !SecureOrLoopback(settings_.graphUrl))
        Log::Warning("The Facebook Graph address must use https");
    // Posted rather than called, so `onInitComplete` never runs inside `Init`. It runs after a
    // failed setup too; the caller learns the outcome from `IsInitialized`.
    engine_.mainThread.Post([alive = alive_, done = std::move(onInitComplete)] {
        if (alive->load(std::memory_order_acquire) && done) done();
    });
}

void DesktopFacebookClient::ActivateApp() {
    if (!initialized_ || !settings_.reportAppEvents) return;
    // The field's value is itself JSON text: an array holding one event object.
    Json events = Json::array({{{"_eventName", "fb_mobile_activate_app"}}});
    Send(Form(settings_.appId + "/activities", {{"event", "CUSTOM_APP_EVENTS"},
                                                {"custom_events", events.dump()},
                                                {"advertiser_tracking_enabled", "0"},
                                                {"application_tracking_enabled", "0"},
                                                {"anon_id", settings_.anonymousId},
                                                {"access_token", AppToken()}}),
         [](HttpResponse r) {
             if (r.status != 200)
                 Log::Warning("Facebook did not take the app activation: " +
                              (r.Answered() ? "HTTP status " + std::to_string(r.status) : r.error));
         });
}

void DesktopFacebookClient::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                                     std::function<void()> onResult) {
    if (login_) EndLogin("");  // a second login replaces the first
    // Set only after the former login has ended, because `EndLogin` calls and empties `onLogin_`.
    onLogin_ = std::move(onResult);
    if (!initialized_) {
        // Here the handler runs before this call returns, and any earlier access token is dropped.
        EndLogin("");
        return;
    }
    std::string scope;
    // Joins with commas and no leading one: "email" and "public_profile" give
    // "email,public_profile".
    for (const auto& p : permissions) scope += (scope.empty() ? "" : ",") + p;
    login_ = engine_.Create("FacebookDeviceLogin");
    engine_.DontDestroyOnLoad(login_);
    auto* poller = login_->AddComponent<Poller>(this, scope);
    poller->StartCoroutine(poller->Run());
}

// The token is set before any callback, so the login handler already sees the right `IsLoggedIn`.
// With no login running, only the token and the handler are dealt with.
void DesktopFacebookClient::EndLogin(const std::string& accessToken) {
    accessToken_ = accessToken;
    if (login_) {
        if (auto* poller = login_->GetComponent<Poller>()) poller->StopAllCoroutines();
        engine_.Destroy(login_);
        // Cleared before the view and the hide handler are called, so a call back into here from
        // them skips this block and `LoginRunning` is already false.
        login_ = nullptr;
        if (view_) view_->Hide();
        if (onHide_) onHide_(true);
    }
    // The handler is taken out before it is called, so it runs once and may start a new login that
    // stores its own.
    if (auto done = std::exchange(onLogin_, nullptr)) done();
}

void DesktopFacebookClient::Api(const std::string& query,
                                std::function<void(const FacebookGraphResult&)> onResult) {
    auto answer = [alive = alive_, onResult = std::move(onResult)](FacebookGraphResult result) {
        if (alive->load(std::memory_order_acquire) && onResult) onResult(result);
    };
    if (accessToken_.empty() || !SecureOrLoopback(settings_.graphUrl)) {
        std::string why =
            accessToken_.empty() ? "Not logged in" : "The Facebook Graph address must use https";
        // The refusal goes through the queue as well, so `onResult` never runs inside `Api`.
        engine_.mainThread.Post([answer, why] { answer({why, ""}); });
        return;
    }
    HttpRequest request;
    // `graphUrl` ends with a slash, so one leading slash is dropped: "/me" and "me" give the same
    // address.
    request.url = settings_.graphUrl + (query.starts_with('/') ? query.substr(1) : query);
    // In a header rather than the address, so the token stays out of every server's access log.
    request.headers = {"Authorization: Bearer " + accessToken_};
    request.timeoutSeconds = settings_.requestTimeoutSeconds;
    Send(std::move(request), [answer](HttpResponse r) {
        FacebookGraphResult result;
        // The body is passed on for failures too, so a caller can read more than the short error
        // text.
        result.rawResult = r.body;
        if (!r.Answered()) {
            result.error = r.error;
        } else if (r.status != 200) {
            auto error = ErrorOf(Json::parse(r.body, nullptr, false));
            result.error = error ? error->message : "HTTP status " + std::to_string(r.status);
        }
        answer(result);
    });
}

void DesktopFacebookClient::LogOut() {
    if (login_) EndLogin("");
    accessToken_.clear();
}

// ---- The worker ----

HttpRequest DesktopFacebookClient::Form(const std::string& path,
                                        std::vector<std::pair<std::string, std::string>> fields) const {
    HttpRequest request;
    request.method = "POST";
    request.url = settings_.graphUrl + path;
    request.body = FormEncode(fields);
    request.timeoutSeconds = settings_.requestTimeoutSeconds;
    return request;
}

void DesktopFacebookClient::Send(HttpRequest request, std::function<void(HttpResponse)> done) {
    // The request points at a member of the client, which stays valid because the destructor joins
    // the worker before members go.
    request.abort = &abort_;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(request), std::move(done)});
    }
    engine_.mainThread.BeginJob();
    wake_.notify_one();
}

// Sends one request at a time, in the order of `Send`. The lock is held to take a job and to mark
// it finished, but not during the exchange, so the main thread can queue more meanwhile.
void DesktopFacebookClient::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                // Jobs that will never be sent still owe the `EndJob` that balances their
                // `BeginJob`; their handlers are dropped uncalled.
                for (size_t i = 0; i < jobs_.size(); ++i) engine_.mainThread.EndJob();
                jobs_.clear();
                idle_.notify_all();
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
            inFlight_ = true;
        }
        HttpResponse response = HttpExchange(job.request);
        // Posted before `EndJob`, so the queue never counts this job as over while its answer is
        // still missing.
        engine_.mainThread.Post(
            [alive = alive_, done = std::move(job.done), response = std::move(response)]() mutable {
                if (alive->load(std::memory_order_acquire) && done) done(std::move(response));
            });
        engine_.mainThread.EndJob();
        std::lock_guard lock(mutex_);
        // Lowered only after the post, so a waiter that sees the client idle knows the answer is
        // in the queue.
        inFlight_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
}

// Both tests are needed: once the last job is popped, `jobs_` is empty although its request is
// still out. Returns false when the limit passes first.
bool DesktopFacebookClient::WaitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return jobs_.empty() && !inFlight_; });
}

}  // namespace engine
