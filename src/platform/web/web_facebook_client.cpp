/*
 * Logs a player into Facebook through a browser sign-in window and sends Graph requests with the
 * access token that comes back. Init decides whether the settings allow a login, the window's
 * answer sets accessToken_, and Api needs that token before it sends anything. Results go out
 * through ToMain, so a caller hears them from the main thread's queue and not inside its own call.
 * login_ tells a current login from a replaced one, and the shared alive_ flag lets callbacks
 * outlive the client.
 */
#include "platform/web/web_facebook_client.h"

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/core/main_thread_queue.h"
#include "platform/net/google_oauth.h"
#include "platform/net/http_exchange.h"
#include "platform/web/browser_sign_in_window.h"
#include "platform/web/fetch_request.h"

namespace engine {

namespace {

using Json = nlohmann::json;

// Graph's own words for a refused request, when it gave some.
std::string GraphError(long status, const std::string& body) {
    // Parsing without exceptions turns a malformed body into a non-object, which falls through to
    // the status: an HTML page with 502 gives "HTTP status 502".
    Json doc = Json::parse(body, nullptr, false);
    if (doc.is_object() && doc.contains("error")) {
        const Json& e = doc["error"];
        std::string message = e.is_object()   ? JsonText(e, "message")
                              : e.is_string() ? e.get<std::string>()
                                              : "";
        return message.empty() ? "unknown error" : message;
    }
    return "HTTP status " + std::to_string(status);
}

}  // namespace

WebFacebookClient::WebFacebookClient(MainThreadQueue& mainThread, WebFacebookSettings settings)
    : mainThread_(mainThread), settings_(std::move(settings)) {}

WebFacebookClient::~WebFacebookClient() {
    *alive_ = false;
}

void WebFacebookClient::ToMain(std::function<void()> fn) {
    // The flag is copied into the closure and tested when it runs, since the client may go while
    // it waits in the queue.
    mainThread_.Post([alive = alive_, fn = std::move(fn)] {
        if (*alive) fn();
    });
}

void WebFacebookClient::Init(std::function<void()> onInitComplete, std::function<void(bool)>) {
    // A token may travel only to a Graph address over https (or on this machine).
    initialized_ = !settings_.appId.empty() && SecureOrLoopback(settings_.graphUrl);
    if (!initialized_ && !settings_.graphUrl.empty() && !SecureOrLoopback(settings_.graphUrl))
        Log::Warning("The Facebook Graph address must use https");
    // Completion is reported even when the settings were refused; IsInitialized tells the two
    // apart.
    ToMain([done = std::move(onInitComplete)] {
        if (done) done();
    });
}

void WebFacebookClient::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                                 std::function<void()> onResult) {
    const int login = ++login_;  // a second login replaces the first
    // The old token goes before any check, so a login that fails or is abandoned leaves the player
    // logged out.
    accessToken_.clear();
    if (!initialized_) return ToMain(std::move(onResult));
    std::string scope;
    for (const auto& p : permissions) scope += (scope.empty() ? "" : ",") + p;
    const std::string state = RandomOAuthToken();
    // The parameters join a query the address may already have: "?" starts one, "&" extends it.
    const std::string url = settings_.dialogUrl +
                            (settings_.dialogUrl.find('?') == std::string::npos ? "?" : "&") +
                            FormEncode({{"client_id", settings_.appId},
                                        {"redirect_uri", SignInRedirectUri()},
                                        {"response_type", "token"},
                                        {"scope", scope},
                                        {"state", state}});
    auto alive = alive_;
    // The first callback tests `alive` before login_, because login_ can't be read once the client
    // is gone.
    const bool opened = OpenSignInWindow(
        url, settings_.loginTimeoutSeconds, [this, alive, login] { return *alive && login_ == login; },
        [this, state, onResult](std::optional<SignInAnswer> answer) {
            // Only the answer carrying our `state` counts; anything else is a login not finished.
            if (answer && (*answer)["state"] == state) accessToken_ = (*answer)["access_token"];
            ToMain(onResult);
        });
    if (!opened) ToMain(std::move(onResult));
}

void WebFacebookClient::Api(const std::string& query,
                            std::function<void(const FacebookGraphResult&)> onResult) {
    if (accessToken_.empty() || !SecureOrLoopback(settings_.graphUrl)) {
        std::string why =
            accessToken_.empty() ? "Not logged in" : "The Facebook Graph address must use https";
        return ToMain([onResult, why] { onResult({why, ""}); });
    }
    FetchRequest request;
    // graphUrl ends with '/', so "/me" and "me" both give one slash.
    request.url = settings_.graphUrl + (query.starts_with('/') ? query.substr(1) : query);
    // In a header rather than the address, so the token stays out of every server's access log.
    request.headers = {{"Authorization", "Bearer " + accessToken_}};
    request.timeoutSeconds = settings_.requestTimeoutSeconds;
    mainThread_.BeginJob();
    // The queue is captured apart from `this` because EndJob must balance BeginJob even when the
    // client is gone.
    StartFetch(request,
               [this, alive = alive_, queue = &mainThread_, onResult](long status, std::string body) {
                   FacebookGraphResult result;
                   if (status == 0)
                       result.error = "no answer from Facebook";
                   else if (status != 200)
                       result.error = GraphError(status, body);
                   // The body is moved only after GraphError has read it, and it is passed on for
                   // failures too.
                   result.rawResult = std::move(body);
                   if (*alive) ToMain([onResult, result] { onResult(result); });
                   queue->EndJob();
               });
}

void WebFacebookClient::LogOut() {
    // The new number makes a login still waiting in its window out of date.
    ++login_;
    accessToken_.clear();
}

}  // namespace engine
