/*
 * Signs a player in with Google from a web page: a browser window brings back a code, the code is
 * traded for tokens, and the account is built from the id token's claims, with a user-info request
 * when they hold no name. SignIn starts a Flow, Answered checks what the window returned, and
 * Exchange makes the requests. The callbacks share the Flow, so it outlives the object that
 * started it. Its outcome goes through Finish, which lets a newer sign-in or a sign-out end it
 * while requests are still under way.
 */
#include "platform/web/web_google_sign_in.h"

#include "platform/net/google_oauth.h"
#include "platform/net/http_exchange.h"
#include "platform/web/browser_sign_in_window.h"
#include "platform/web/browser_timer.h"
#include "platform/web/fetch_request.h"

namespace engine {

using Json = nlohmann::json;

// One sign-in: its secrets and its completion, until it ends one way or another.
struct WebGoogleSignIn::Flow {
    WebGoogleSettings settings;
    // Drawn afresh for each flow and kept, because the token request must repeat the redirect
    // address and send the verifier behind the authorization request.
    std::string state = RandomOAuthToken(), verifier = RandomOAuthToken(), redirectUri = SignInRedirectUri();
    Completion done;
    bool ended = false;

    void Finish(const GoogleSignInResult& result) {
        if (ended) return;
        // Set before the completion runs, since that may start another sign-in, which calls Finish
        // on this same flow.
        ended = true;
        done(result);
    }
};

namespace {

void Exchange(std::shared_ptr<WebGoogleSignIn::Flow> flow, const std::string& code) {
    std::vector<std::pair<std::string, std::string>> form = {{"grant_type", "authorization_code"},
                                                             {"code", code},
                                                             {"redirect_uri", flow->redirectUri},
                                                             {"client_id", flow->settings.clientId},
                                                             {"code_verifier", flow->verifier}};
    // A client set up without a secret sends no such field, rather than an empty one.
    if (!flow->settings.clientSecret.empty()) form.emplace_back("client_secret", flow->settings.clientSecret);
    FetchRequest request;
    request.method = "POST";
    request.url = flow->settings.tokenUrl;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = FormEncode(form);
    request.timeoutSeconds = flow->settings.requestTimeoutSeconds;
    StartFetch(request, [flow](long status, std::string body) {
        Json tokens = Json::parse(body, nullptr, false);
        // A 200 is not enough: without an access token in a JSON object, the sign-in ends as
        // refused.
        if (status != 200 || !tokens.is_object() || JsonText(tokens, "access_token").empty())
            return flow->Finish(GoogleRefusal(status != 0, status, body, "no answer from the provider"));
        Json claims = JwtClaims(JsonText(tokens, "id_token"));
        // A name in the claims saves the second request. When the user-info address is neither
        // https nor loopback, the access token is not sent there and the claims alone make the
        // account, even without a name.
        if (!JsonText(claims, "name").empty() || !SecureOrLoopback(flow->settings.userInfoUrl))
            return flow->Finish(GoogleAccount(claims));
        FetchRequest info;
        info.url = flow->settings.userInfoUrl;
        info.headers = {{"Authorization", "Bearer " + JsonText(tokens, "access_token")}};
        info.timeoutSeconds = flow->settings.requestTimeoutSeconds;
        StartFetch(info, [flow, claims](long status, std::string body) {
            Json doc = Json::parse(body, nullptr, false);
            // A failed user-info request fails the whole sign-in, although the tokens had arrived.
            if (status != 200 || !doc.is_object())
                return flow->Finish(GoogleRefusal(status != 0, status, body, "no answer from the provider"));
            flow->Finish(GoogleAccount(claims, doc));
        });
    });
}

// What the game's address got back: a code to trade, or why there is none.
void Answered(std::shared_ptr<WebGoogleSignIn::Flow> flow, std::optional<SignInAnswer> answer) {
    if (!answer) return flow->Finish(GoogleCanceled());  // closed without an answer, or too late
    // Only the answer carrying our `state` counts.
    if ((*answer)["state"] != flow->state)
        return flow->Finish(GoogleFaulted("InternalError", "The sign-in answer was not this game's"));
    // A player who declines counts as canceled, like one who closes the window; other errors are
    // faults, worded by the description when there is one, else by the error code.
    if (answer->count("error")) {
        if ((*answer)["error"] == "access_denied") return flow->Finish(GoogleCanceled());
        return flow->Finish(GoogleFaulted("InternalError", answer->count("error_description")
                                                               ? (*answer)["error_description"]
                                                               : (*answer)["error"]));
    }
    if ((*answer)["code"].empty())
        return flow->Finish(GoogleFaulted("InternalError", "The sign-in answer had no code"));
    Exchange(flow, (*answer)["code"]);
}

}  // namespace

WebGoogleSignIn::WebGoogleSignIn(WebGoogleSettings settings) : settings_(std::move(settings)) {}

// The flag is set directly because Finish would call the completion. Callbacks still holding the
// flow then find it ended.
WebGoogleSignIn::~WebGoogleSignIn() {
    // Its completion must not reach a game that is gone.
    if (flow_) flow_->ended = true;
}

void WebGoogleSignIn::SetConfiguration(const GoogleSignInConfiguration& configuration) {
    // Read when SignIn builds its address, so a change does not affect a sign-in already started.
    configuration_ = configuration;
}

void WebGoogleSignIn::SignIn(Completion done) {
    // A sign-in still running hears that it was canceled before the new one starts; for one
    // already ended this does nothing.
    if (flow_) flow_->Finish(GoogleCanceled());
    flow_ = std::make_shared<Flow>();
    // A copy, so the later requests don't depend on this object still being there.
    flow_->settings = settings_;
    flow_->done = std::move(done);
    auto flow = flow_;
    // Early failures go through a zero-delay timer, so the completion does not run inside SignIn.
    if (settings_.clientId.empty())
        return RunLater(
            0, [flow] { flow->Finish(GoogleFaulted("DeveloperError", "No Google client id is set")); });
    if (!SecureOrLoopback(settings_.tokenUrl))
        return RunLater(0, [flow] {
            flow->Finish(GoogleFaulted("DeveloperError", "The Google token address must use https"));
        });
    const std::string url =
        GoogleAuthorizationUrl(settings_.authorizationUrl, settings_.clientId, flow->redirectUri,
                               configuration_, flow->state, flow->verifier, false);
    const bool opened = OpenSignInWindow(
        url, settings_.signInTimeoutSeconds, [flow] { return !flow->ended; },
        [flow](std::optional<SignInAnswer> answer) { Answered(flow, std::move(answer)); });
    if (!opened)
        RunLater(0, [flow] {
            flow->Finish(GoogleFaulted("InternalError", "The browser did not open the sign-in window"));
        });
}

void WebGoogleSignIn::SignInSilently(Completion done) {
    // Answers without opening a window or touching a running flow, so the caller has to go on to
    // SignIn.
    RunLater(0, [done = std::move(done)] {
        done(GoogleFaulted("SignInRequired", "A page keeps no Google account between visits"));
    });
}

void WebGoogleSignIn::SignOut() {
    // A pending completion is called here, before SignOut returns.
    if (flow_) flow_->Finish(GoogleCanceled());
    flow_.reset();
}

void WebGoogleSignIn::Disconnect() {
    // No request goes to the provider; this ends the local flow just as signing out does.
    SignOut();
}

}  // namespace engine
