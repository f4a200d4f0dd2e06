#pragma once
// SocialLogin: signs in with Google or Facebook and acts on the outcome in the frame loop: writes the
// profile, shows failures, goes home and pays the first Facebook login's reward. Lives on the
// persistent holder, so it exists on every screen that may sign in or out.
#include <atomic>
#include <deque>
#include <string>

#include "platform/services/facebook_client.h"
#include "platform/services/google_sign_in.h"
#include "profile/game_manager.h"

namespace Morvane {

class SocialLogin : public GameManager {
public:
    static SocialLogin* Instance;

    enum class loginCallBack : int { None = 0, Cancel = 1, Success = 2, Failed = 3 };

    static constexpr int32_t kFacebookReward = 5000;
    static constexpr size_t kStatusLines = 5;

    std::string webClientId;
    engine::GoogleSignInConfiguration configuration;
    // The last sign-in's outcome. Written by the clients' handlers (Google's on a worker thread) after
    // the name and picture, with release; read with acquire before them.
    std::atomic<loginCallBack> l_callback{loginCallBack::None};
    std::string playerName;
    std::string playerImage;
    std::deque<std::string> messages;  // the last status lines, oldest first

    void LoginWithFacebook();
    void OnSignIn();
    void OnSignInSilently();
    void OnGamesSignIn();
    // Signs out of Google and switches to the login scene at once.
    void OnSignOut();
    void OnDisconnect();
    void AddStatusText(const std::string& text);
    // Completes an achievement that hasn't been collected.
    void CheckForAchievement(const std::string& id);

    // The clients of this run; none where a build has no such sign-in.
    engine::FacebookClient* facebook() const;
    engine::GoogleSignIn* google() const;

protected:
    void Awake() override;
    // Acts once on the outcome of the last sign-in.
    void Update() override;
    void OnDestroy() override;

private:
    void FacebookInitComplete();
    void FacebookAuthResult();
    void FacebookGraphResult(const engine::FacebookGraphResult& result);
    void StartGoogleSignIn(const char* status, bool silently);
    // The Google completion of sign-in `attempt`: runs on the client's thread, so it only records.
    void GoogleFinished(uint64_t attempt, const engine::GoogleSignInResult& result);
    void Publish(loginCallBack outcome) { l_callback.store(outcome, std::memory_order_release); }

    // Recorded by the Google completion with the name and picture, taken over in the frame loop.
    std::string googleStatus_;
    bool googleSignedIn_ = false;
    // The current Google sign-in. A sign-out or the next sign-in abandons it, and what an abandoned one
    // reports later is dropped: it must not sign the player back in. (A disconnect leaves it to the
    // client, which ends the sign-in cancelled, so the player sees it end and can try again.)
    std::atomic<uint64_t> googleAttempt_{0};
    uint64_t googleOutcomeOf_ = 0;  // the attempt googleStatus_ belongs to
};

}  // namespace Morvane
