/*
 * Signs a player in to Google with a browser flow or a stored refresh token, running each job on
 * one worker thread at a time. SignIn, SignInSilently and Disconnect go through Start, which
 * cancels and joins the previous job before the next begins. Both sign-in flows turn a token
 * answer into an account through Account, and keep the refresh token with Store for later silent
 * runs. The atomic abort_ ends waits and requests early, closing_ silences completions during
 * destruction, and mutex_ orders access to the token file between the caller and the worker.
 */
#include "platform/net/desktop_google_sign_in.h"

#include <sodium.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/core/bounded_file.h"
#include "platform/core/log.h"
#include "platform/net/google_oauth.h"
#include "platform/net/http_exchange.h"
#include "platform/net/loopback_redirect.h"

namespace engine {

namespace {

using Result = GoogleSignInResult;
using Json = nlohmann::json;

// Upper bound for reading the token file: 64 * 1024 = 65536 bytes, far more than the single small
// JSON object that Store writes.
constexpr size_t kMaxTokenFileBytes = 64 * 1024;

// A provider's refusal as the sign-in error a caller can act on.
Result Refusal(const HttpResponse& response) {
    return GoogleRefusal(response.Answered(), response.status, response.body, response.error);
}

}  // namespace

// Texts of one token answer. A field the provider left out is an empty string, because JsonText
// returns that for a missing key.
struct DesktopGoogleSignIn::Tokens {
    std::string accessToken, refreshToken, idToken;
};

DesktopGoogleSignIn::DesktopGoogleSignIn(GoogleOAuthSettings settings, std::shared_ptr<Browser> browser)
    : settings_(std::move(settings)), browser_(std::move(browser)) {
    // sodium_init returns 1 when the library was already started, so only a negative value counts
    // as failure and several clients can coexist.
    if (sodium_init() < 0) Log::Error("libsodium could not start: Google sign-in will fail");
}

DesktopGoogleSignIn::~DesktopGoogleSignIn() {
    // closing_ must be set before abort_: a flow that noticed the abort first could still find
    // closing_ false and call its completion with Canceled while the client is being destroyed.
    // The join comes last and without holding mutex_, which the worker needs in order to finish.
    closing_.store(true, std::memory_order_release);
    abort_.store(true, std::memory_order_release);
    if (worker_.joinable()) worker_.join();
}

void DesktopGoogleSignIn::SetConfiguration(const GoogleSignInConfiguration& configuration) {
    std::lock_guard lock(mutex_);
    configuration_ = configuration;
}

void DesktopGoogleSignIn::SignIn(Completion done) {
    Start([this, done = std::move(done)] { Interactive(done); });
}

void DesktopGoogleSignIn::SignInSilently(Completion done) {
    Start([this, done = std::move(done)] { Silent(done); });
}

void DesktopGoogleSignIn::SignOut() {
    // The abort comes before the file is removed. If Store already holds the lock, Forget deletes
    // what it wrote; if Forget gets the lock first, Store then sees the flag and writes nothing.
    Abandon();
    Forget();
}

void DesktopGoogleSignIn::Disconnect() {
    Abandon();
    // The token is read before Forget deletes the file, since the revoke request needs it. With no
    // stored token there is nothing to revoke, and no new job starts.
    std::optional<std::string> token = StoredRefreshToken();
    Forget();
    if (token) Start([this, token = *token] { Revoke(token); });
}

void DesktopGoogleSignIn::Abandon() {
    // A flow still running (the browser left open, a token request in flight) ends cancelled, and from
    // here on can't keep a token: Store looks at the flag under the lock that Forget takes after it.
    abort_.store(true, std::memory_order_release);
}

bool DesktopGoogleSignIn::WaitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting, so an idle client returns true at once. busy_ falls
    // only after the job has returned, so a flow's completion has finished by then too.
    return idle_.wait_for(lock, limit, [this] { return !busy_; });
}

bool DesktopGoogleSignIn::HasStoredAccount() const {
    return StoredRefreshToken().has_value();
}

void DesktopGoogleSignIn::Start(std::function<void()> job) {
    // The caller blocks here until the old job has returned; the abort keeps that short. The flag
    // is lowered only after the join, or the old flow could miss its cancel. Joining is also
    // needed for a job that ended by itself, because assigning to a joinable std::thread
    // terminates the program.
    abort_.store(true, std::memory_order_release);
    if (worker_.joinable()) worker_.join();
    abort_.store(false, std::memory_order_release);
    {
        std::lock_guard lock(mutex_);
        // Raised before the thread exists, so a WaitUntilIdle called straight after SignIn can't
        // see an idle client.
        busy_ = true;
    }
    worker_ = std::thread([this, job = std::move(job)] {
        job();
        std::lock_guard lock(mutex_);
        busy_ = false;
        idle_.notify_all();
    });
}

// ---- The flows, on the worker ----

void DesktopGoogleSignIn::Interactive(const Completion& done) {
    // A flow that was superseded reports Canceled; one cut short by the client's end reports nothing.
    auto finish = [&](const Result& result) {
        // closing_ is tested first because the destructor raises abort_ as well. Otherwise abort_
        // outranks the result, so even a flow that succeeded reports Canceled once it has been
        // superseded.
        if (closing_.load(std::memory_order_acquire)) return;
        done(abort_.load(std::memory_order_acquire) ? GoogleCanceled() : result);
    };
    // A copy taken under the lock: a SetConfiguration during this flow takes effect from the next
    // one, and the lock isn't held while the browser is open.
    GoogleSignInConfiguration configuration;
    {
        std::lock_guard lock(mutex_);
        configuration = configuration_;
    }
    if (settings_.clientId.empty())
        return finish(GoogleFaulted("DeveloperError", "No Google client id is set"));
    // Checked before the browser opens, so a bad address fails at once and not after the player
    // has gone through the sign-in page.
    if (!SecureOrLoopback(settings_.tokenUrl))
        return finish(GoogleFaulted("DeveloperError", "The Google token address must use https"));

    // The listener must be up before the authorization address is built, because its redirect URI
    // is part of that address and is sent again with the code.
    LoopbackRedirect listener(kRedirectPath);
    if (!listener.listening())
        return finish(GoogleFaulted("InternalError", "Could not listen for the sign-in answer on 127.0.0.1"));
    // Two independent random values per flow. `state` ties the redirect to this attempt;
    // `verifier` stays here until the token request, while the browser address carries only its
    // hash.
    const std::string state = RandomOAuthToken(), verifier = RandomOAuthToken();
    const std::string url =
        GoogleAuthorizationUrl(settings_.authorizationUrl, settings_.clientId, listener.RedirectUri(),
                               configuration, state, verifier, true);
    if (!browser_ || !browser_->Open(url))
        return finish(GoogleFaulted("InternalError", "Could not open the browser for Google sign-in"));

    // Only the redirect carrying our `state` counts: another page or process can reach the listener too.
    auto judge = [&state](const LoopbackRedirect::Query& query) -> std::optional<std::string> {
        auto it = query.find("state");
        if (it == query.end() || it->second != state) return std::nullopt;
        // A query with the right state but neither `error` nor `code` is not accepted as the
        // answer. An accepted one thus has at least one of the two, which the code below relies
        // on.
        if (query.count("error")) return "Sign-in was not completed. You can close this window.";
        if (query.count("code"))
            return "You are signed in. You can close this window and go back to Velmora.";
        return std::nullopt;
    };
    // The settings hold seconds as a double, turned into whole milliseconds: 300 becomes 300000,
    // and 0.5 becomes 500. The steady clock keeps the deadline unaffected by changes to the system
    // time.
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(static_cast<long long>(settings_.signInTimeoutSeconds * 1000));
    std::optional<LoopbackRedirect::Query> answer = listener.Wait(deadline, abort_, judge);
    if (!answer) return finish(GoogleCanceled());  // the browser was left without finishing
    if (auto error = answer->find("error"); error != answer->end()) {
        // The player declining on the consent page is a cancel, not a fault. Other errors become
        // InternalError, with the provider's description where it sent one.
        if (error->second == "access_denied") return finish(GoogleCanceled());
        auto description = answer->find("error_description");
        return finish(GoogleFaulted("InternalError",
                                    description != answer->end() ? description->second : error->second));
    }

    // `error` has been dealt with above, so `code` is present and at() doesn't throw. The redirect
    // URI must equal the one in the authorization address, and the verifier must be the one whose
    // challenge was sent there.
    std::vector<std::pair<std::string, std::string>> form = {{"grant_type", "authorization_code"},
                                                             {"code", answer->at("code")},
                                                             {"redirect_uri", listener.RedirectUri()},
                                                             {"client_id", settings_.clientId},
                                                             {"code_verifier", verifier}};
    if (!settings_.clientSecret.empty()) form.emplace_back("client_secret", settings_.clientSecret);
    HttpResponse response = HttpExchange(Request("POST", settings_.tokenUrl, FormEncode(form)));
    // Parsing without exceptions gives a discarded value for malformed text. It isn't an object,
    // so the test below turns it into a refusal before JsonText looks inside.
    Json body = Json::parse(response.body, nullptr, false);
    if (response.status != 200 || !body.is_object() || JsonText(body, "access_token").empty())
        return finish(Refusal(response));
    Tokens tokens{JsonText(body, "access_token"), JsonText(body, "refresh_token"),
                  JsonText(body, "id_token")};
    // Resolved before anything is stored, so a failed userinfo request leaves the previously
    // stored token alone. Storing then precedes finish, so a completion that asks HasStoredAccount
    // sees the new state.
    Result account = Account(tokens);
    // The stored token is this account's from now on; an answer without one leaves none to reuse.
    if (account.end == Result::End::Completed) Store(tokens.refreshToken);
    finish(account);
}

void DesktopGoogleSignIn::Silent(const Completion& done) {
    auto finish = [&](const Result& result) {
        if (closing_.load(std::memory_order_acquire)) return;
        done(abort_.load(std::memory_order_acquire) ? GoogleCanceled() : result);
    };
    // Silent sign-in never opens the browser. Without a stored token it reports SignInRequired,
    // which tells the caller to use SignIn.
    std::optional<std::string> refresh = StoredRefreshToken();
    if (!refresh)
        return finish(GoogleFaulted("SignInRequired", "No Google account has signed in on this device"));
    if (settings_.clientId.empty())
        return finish(GoogleFaulted("DeveloperError", "No Google client id is set"));
    if (!SecureOrLoopback(settings_.tokenUrl))
        return finish(GoogleFaulted("DeveloperError", "The Google token address must use https"));
    std::vector<std::pair<std::string, std::string>> form = {
        {"grant_type", "refresh_token"}, {"refresh_token", *refresh}, {"client_id", settings_.clientId}};
    if (!settings_.clientSecret.empty()) form.emplace_back("client_secret", settings_.clientSecret);
    HttpResponse response = HttpExchange(Request("POST", settings_.tokenUrl, FormEncode(form)));
    Json body = Json::parse(response.body, nullptr, false);
    if (response.status != 200 || !body.is_object() || JsonText(body, "access_token").empty()) {
        // GoogleRefusal always supplies one error, so front() is valid. Only SignInRequired, which
        // stands for `invalid_grant`, drops the token; a network failure or a server error keeps
        // it for another try.
        Result refusal = Refusal(response);
        // A refresh token the provider no longer honours is of no use again.
        if (refusal.errors.front().statusName == "SignInRequired") Forget();
        return finish(refusal);
    }
    Tokens tokens{JsonText(body, "access_token"), JsonText(body, "refresh_token"),
                  JsonText(body, "id_token")};
    // A refresh answer often carries no new refresh token, and then the stored one stays in use.
    // The test matters because Store treats an empty token as a request to forget.
    if (!tokens.refreshToken.empty()) Store(tokens.refreshToken);
    finish(Account(tokens));
}

// Runs after the local token is already deleted and has no completion to call, so a failure is
// only logged and the player stays signed out here.
void DesktopGoogleSignIn::Revoke(const std::string& token) {
    if (!SecureOrLoopback(settings_.revokeUrl)) return;
    HttpResponse response =
        HttpExchange(Request("POST", settings_.revokeUrl, FormEncode({{"token", token}})));
    if (response.status != 200)
        Log::Warning(
            "Google did not confirm the disconnect: " +
            (response.Answered() ? "HTTP status " + std::to_string(response.status) : response.error));
}

HttpRequest DesktopGoogleSignIn::Request(std::string method, std::string url, std::string body,
                                         std::string header) const {
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.body = std::move(body);
    if (!header.empty()) request.headers.push_back(std::move(header));
    request.timeoutSeconds = settings_.requestTimeoutSeconds;
    // The request keeps a pointer to this client's flag, through which Start, Abandon and the
    // destructor can end it early. The destructor joins the worker, so the flag outlives the
    // exchange.
    request.abort = &abort_;
    return request;
}

GoogleSignInResult DesktopGoogleSignIn::Account(const Tokens& tokens) {
    // A missing or malformed ID token gives an empty object here, not an error, and the name is
    // then looked up at the userinfo address. If no such address is set, the account completes
    // with whatever the claims hold, even an empty name.
    Json claims = JwtClaims(tokens.idToken);
    if (!JsonText(claims, "name").empty() || settings_.userInfoUrl.empty()) return GoogleAccount(claims);
    if (!SecureOrLoopback(settings_.userInfoUrl))
        return GoogleFaulted("DeveloperError", "The Google userinfo address must use https");
    HttpResponse response = HttpExchange(
        Request("GET", settings_.userInfoUrl, "", "Authorization: Bearer " + tokens.accessToken));
    Json info = Json::parse(response.body, nullptr, false);
    if (response.status != 200 || !info.is_object()) return Refusal(response);
    return GoogleAccount(claims, info);
}

// ---- The stored token ----

std::optional<std::string> DesktopGoogleSignIn::StoredRefreshToken() const {
    std::lock_guard lock(mutex_);
    // An empty path turns storing off: nothing is read, written or removed. An unreadable file,
    // broken JSON and an empty token all count as no stored account.
    if (settings_.tokenFile.empty()) return std::nullopt;
    std::optional<std::string> text = ReadRegularFile(settings_.tokenFile, kMaxTokenFileBytes);
    if (!text) return std::nullopt;
    Json json = Json::parse(*text, nullptr, false);
    std::string token = json.is_object() ? JsonText(json, "refresh_token") : "";
    if (token.empty()) return std::nullopt;
    return token;
}

void DesktopGoogleSignIn::Store(const std::string& refreshToken) {
    if (refreshToken.empty()) return Forget();
    std::lock_guard lock(mutex_);
    // The abort flag has to be read while holding mutex_. Checked before locking, a sign-out could
    // slip in between and this write would bring the forgotten token back.
    if (settings_.tokenFile.empty() || abort_.load(std::memory_order_acquire)) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(settings_.tokenFile).parent_path(), ec);
    // A fresh 0600 file beside the old one, then renamed over it: never a moment with the token
    // readable by others, never a half-written file.
    const std::string temporary = settings_.tokenFile + ".new";
    // Clears a leftover from a write that was interrupted, so the new file starts from nothing.
    fs::remove(temporary, ec);
    int fd = CreateNewFile(temporary, 0600);
    bool written =
        fd >= 0 && WriteAll(fd, Json{{"refresh_token", refreshToken}}.dump() + "\n") && ::fsync(fd) == 0;
    // The descriptor is closed even after a failed write, and a failing close also counts as
    // failure. Only a file that was written, synced and closed without error replaces the old one.
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (written) fs::rename(temporary, settings_.tokenFile, ec);
    // `ec` holds the rename's outcome when the write succeeded. On either failure the temporary
    // file goes and the previous token file stays as it was.
    if (!written || ec) {
        fs::remove(temporary, ec);
        Log::Warning("Could not keep the Google sign-in for next time in " + settings_.tokenFile);
    }
}

void DesktopGoogleSignIn::Forget() {
    std::lock_guard lock(mutex_);
    if (settings_.tokenFile.empty()) return;
    std::error_code ec;
    // The error code overload doesn't throw, and a file that is already absent isn't an error, so
    // forgetting twice is harmless.
    std::filesystem::remove(settings_.tokenFile, ec);
}

}  // namespace engine
