/*
 * Runs the Facebook and Google sign-ins and turns their ends into one outcome that Update acts on
 * in the frame loop. Facebook goes from permission request to a Graph request for the name; Google
 * goes through StartGoogleSignIn to GoogleFinished. Both fill playerName and playerImage before
 * Publish stores l_callback; Update takes it out, writes the profile and loads Home, or shows a
 * message. Google attempts are numbered, so the late result of an abandoned one is dropped. Awake
 * has to run before a sign-in, since it completes the configuration.
 */
#include "shell/social_login.h"

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/storage/pref_store.h"
#include "profile/app_config.h"
#include "profile/do_not_destroy.h"
#include "profile/player_info.h"

namespace Morvane {

SocialLogin* SocialLogin::Instance = nullptr;

namespace {

constexpr int32_t kLoginGoogle = 2;
constexpr int32_t kLoginFacebook = 3;

// The player's id is appended to this directly, so the configured address has to end in a slash.
std::string GraphBase(const engine::Engine& engine) {
    auto* config = engine.GetService<AppConfig>();
    return config ? config->facebookGraphUrl : AppConfig{}.facebookGraphUrl;
}

}  // namespace

engine::FacebookClient* SocialLogin::facebook() const {
    return gameObject()->engine().GetService<engine::FacebookClient>();
}

engine::GoogleSignIn* SocialLogin::google() const {
    return gameObject()->engine().GetService<engine::GoogleSignIn>();
}

void SocialLogin::Awake() {
    Instance = this;
    Publish(loginCallBack::None);
    // A webClientId set before Awake wins over the configured one.
    if (auto* config = gameObject()->engine().GetService<AppConfig>(); config && webClientId.empty())
        webClientId = config->googleWebClientId;
    if (engine::FacebookClient* client = facebook()) {
        if (client->IsInitialized()) {
            client->ActivateApp();
        } else {
            // The client may finish initializing later, so activation waits for the first
            // callback. The second one stops game time while the game is reported as not shown.
            client->Init([this] { FacebookInitComplete(); },
                         [this](bool shown) { gameObject()->engine().timeScale = shown ? 1 : 0; });
        }
    }
    // Copied after the fallback above has been applied; in the other order the configuration would
    // miss the configured id.
    configuration.WebClientId = webClientId;
    configuration.RequestEmail = true;
    configuration.RequestIdToken = true;
    // Nothing to do in most frames; a recorded outcome is taken up by the next one.
    SetUpdateIdle(true);
}

// A newer instance may have taken over `Instance`; it must not be cleared by the old one going
// away.
void SocialLogin::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

// ---- Facebook ----

void SocialLogin::FacebookInitComplete() {
    engine::FacebookClient* client = facebook();
    if (!client) return;
    // The callback tells that initialization ended, not that it succeeded, so the state is asked
    // for again.
    if (!client->IsInitialized()) {
        engine::Log::Warning("Failed to Initialize the Facebook SDK");
        return;
    }
    client->ActivateApp();
    // A Facebook session isn't kept across launches: the player signs in again next time.
    if (PlayerInfo::Instance && PlayerInfo::Instance->login() == kLoginFacebook) {
        client->LogOut();
        PlayerInfo::Instance->login(0);
        engine::Log::Info("LogOut");
    }
}

void SocialLogin::LoginWithFacebook() {
    engine::FacebookClient* client = facebook();
    if (!client) return;
    // The rest of the flow hangs on the callback: FacebookAuthResult, then FacebookGraphResult,
    // which publishes the outcome.
    client->LogInWithReadPermissions({"public_profile", "email"}, [this] { FacebookAuthResult(); });
}

void SocialLogin::FacebookAuthResult() {
    engine::FacebookClient* client = facebook();
    // Shown straight away without passing through l_callback, since there is no profile data to
    // hand over.
    if (!client || !client->IsLoggedIn()) {
        ShowMessageBox("User cancelled login");
        return;
    }
    client->Api("/me?fields=first_name,last_name,email",
                [this](const engine::FacebookGraphResult& result) { FacebookGraphResult(result); });
}

void SocialLogin::FacebookGraphResult(const engine::FacebookGraphResult& result) {
    engine::FacebookClient* client = facebook();
    if (result.error) {
        engine::Log::Warning("Error Response:\n" + *result.error);
        Publish(loginCallBack::Failed);
        return;
    }
    // The session can have ended while the request was under way; the reply is then treated as a
    // cancelled login.
    if (!client || !client->IsLoggedIn()) {
        Publish(loginCallBack::Cancel);
        return;
    }
    // With exceptions switched off, malformed JSON gives a discarded value, which fails the object
    // test below just as an array or a number does.
    auto body = nlohmann::json::parse(result.rawResult, nullptr, false);
    // A body that isn't an object names nobody: a failed login, not a nameless account.
    if (!body.is_object()) {
        engine::Log::Warning("Error Response:\n" + result.rawResult);
        Publish(loginCallBack::Failed);
        return;
    }
    // Call it for a key known to be present, as at() throws on a missing one. Strings are taken
    // out as they are, because dump() would keep their quotes; a numeric 42 becomes "42".
    auto text = [&body](const char* key) {
        const auto& v = body.at(key);
        return v.is_string() ? v.get<std::string>() : v.dump();
    };
    std::string id = body.contains("id") ? text("id") : "";
    // An id of 42 gives the Graph address followed by "42/picture?type=large".
    playerImage = GraphBase(gameObject()->engine()) + id + "/picture?type=large";
    playerName = body.contains("first_name") ? text("first_name") : "";
    if (body.contains("last_name")) playerName += " " + text("last_name");
    // Stored before the outcome is published: Update reads the login kind to decide on the reward.
    if (PlayerInfo::Instance) PlayerInfo::Instance->login(kLoginFacebook);
    Publish(loginCallBack::Success);
}

// ---- Google ----

void SocialLogin::OnSignIn() {
    // OnGamesSignIn changes both flags in the shared configuration, so each entry point sets them
    // again instead of relying on what the last one left.
    configuration.UseGameSignIn = false;
    configuration.RequestIdToken = true;
    StartGoogleSignIn("Calling SignIn", false);
}

void SocialLogin::OnSignInSilently() {
    configuration.UseGameSignIn = false;
    configuration.RequestIdToken = true;
    StartGoogleSignIn("Calling SignIn Silently", true);
}

void SocialLogin::OnGamesSignIn() {
    configuration.UseGameSignIn = true;
    configuration.RequestIdToken = false;
    StartGoogleSignIn("Calling Games SignIn", false);
}

void SocialLogin::StartGoogleSignIn(const char* status, bool silently) {
    engine::GoogleSignIn* client = google();
    if (!client) return;
    client->SetConfiguration(configuration);
    AddStatusText(status);
    // fetch_add returns the old value, so the first attempt counts 0 up to 1 and gets number 1.
    // The handler carries its own number, and an earlier attempt stops matching from here on.
    const uint64_t attempt = googleAttempt_.fetch_add(1, std::memory_order_acq_rel) + 1;
    auto done = [this, attempt](const engine::GoogleSignInResult& result) {
        GoogleFinished(attempt, result);
    };
    if (silently)
        client->SignInSilently(done);
    else
        client->SignIn(done);
}

void SocialLogin::GoogleFinished(uint64_t attempt, const engine::GoogleSignInResult& result) {
    using End = engine::GoogleSignInResult::End;
    // Checked before anything is written, so an abandoned attempt leaves the fields of the current
    // one alone.
    if (attempt != googleAttempt_.load(std::memory_order_acquire)) return;
    loginCallBack outcome = loginCallBack::Cancel;
    googleSignedIn_ = false;
    if (result.end == End::Faulted && !result.errors.empty()) {
        googleStatus_ =
            "Got Error: " + result.errors.front().statusName + " " + result.errors.front().message;
    } else if (result.end == End::Faulted) {
        googleStatus_ = "Got Unexpected Exception?!?" + result.exceptionText;
        outcome = loginCallBack::Failed;
    } else if (result.end == End::Canceled) {
        googleStatus_ = "Canceled";
    } else {
        googleStatus_ = "Welcome: " + result.displayName + "!";
        playerName = result.displayName;
        // An account without a picture gets the first built-in avatar, as a guest does.
        playerImage = result.imageUrl.empty() ? "0" : result.imageUrl;
        googleSignedIn_ = true;
        outcome = loginCallBack::Success;
    }
    // The last plain write before Publish: its release store makes this and the fields above
    // visible to the acquire in Update.
    googleOutcomeOf_ = attempt;
    Publish(outcome);
}

void SocialLogin::OnSignOut() {
    AddStatusText("Calling SignOut");
    // Counted up before the client signs out, so a sign-in that completes during the sign-out no
    // longer matches and is dropped.
    googleAttempt_.fetch_add(1, std::memory_order_acq_rel);
    if (engine::GoogleSignIn* client = google()) client->SignOut();
    gameObject()->engine().LoadScene("Login");
}

void SocialLogin::OnDisconnect() {
    AddStatusText("Calling Disconnect");
    if (engine::GoogleSignIn* client = google()) client->Disconnect();
}

// ---- Status and achievements ----

void SocialLogin::AddStatusText(const std::string& text) {
    // Dropping the oldest line first keeps the list at five; the whole list is logged again with
    // each new line.
    if (messages.size() >= kStatusLines) messages.pop_front();
    messages.push_back(text);
    std::string line = "=== Message : ";
    for (const auto& m : messages) line += "\n" + m;
    engine::Log::Info(line);
}

void SocialLogin::CheckForAchievement(const std::string& id) {
    if (PlayerInfo* profile = PlayerInfo::Instance) profile->CompleteAchievement(id);
}

// ---- The outcome, in the frame loop ----

void SocialLogin::Update() {
    // The exchange empties the slot as it reads it, so one outcome is handled in one frame. Its
    // acquire pairs with the release in Publish and must come before the name, picture and status
    // are read.
    loginCallBack outcome = l_callback.exchange(loginCallBack::None, std::memory_order_acquire);
    if (outcome == loginCallBack::None) return;
    PlayerInfo* profile = PlayerInfo::Instance;
    // What the Google completion recorded on its own thread is taken over here, unless its attempt was
    // abandoned after it recorded (a sign-out in the same frame).
    if (!googleStatus_.empty()) {
        // A filled status marks a Google outcome, as the Facebook handlers leave it empty. If
        // attempt 3 recorded and a sign-out then moved the counter to 4, the numbers differ and
        // the success is thrown away.
        if (googleOutcomeOf_ != googleAttempt_.load(std::memory_order_acquire)) {
            googleStatus_.clear();
            googleSignedIn_ = false;
            return;
        }
        AddStatusText(googleStatus_);
        googleStatus_.clear();
        // The profile is marked here and not in GoogleFinished, which runs on the client's thread.
        // It comes before the switch because the success case reads the login kind.
        if (googleSignedIn_ && profile) profile->login(kLoginGoogle);
        googleSignedIn_ = false;
    }
    switch (outcome) {
        case loginCallBack::Failed:
            ShowMessageBox("Login failed!");
            break;
        case loginCallBack::Cancel:
            ShowMessageBox("User cancelled login");
            break;
        case loginCallBack::Success: {
            if (!profile) break;
            profile->userName(playerName);
            profile->userImage(playerImage);
            LoadScene("Home", DoNotDestroy::SharedLoadingPanel(), 0, nullptr, nullptr);
            auto* store = gameObject()->engine().GetService<engine::PrefStore>();
            // The stored flag limits the reward to one payment per store, even after logging out
            // and in again. Without a store nothing is paid, as the payment couldn't be
            // remembered.
            if (profile->login() == kLoginFacebook && store && store->GetInt("facebook") == 0) {
                store->SetInt("facebook", 1);
                // Saved before the coins are added, so a run that stops in between can't pay the
                // reward a second time.
                store->Save();
                profile->UpdateCoins(CoinAction::Add, kFacebookReward);
                CheckForAchievement("achievement1");
            }
            break;
        }
        case loginCallBack::None:
            break;
    }
}

}  // namespace Morvane
