#pragma once
// Recording fakes of the Google and Facebook clients for tests: every call is noted by name, and the
// test decides when and how each pending request ends.
#include <string>
#include <vector>

#include "platform/services/facebook_client.h"
#include "platform/services/google_sign_in.h"

namespace engine {

class FakeGoogleSignIn : public GoogleSignIn {
public:
    void SetConfiguration(const GoogleSignInConfiguration& configuration) override;
    void SignIn(Completion done) override;
    void SignInSilently(Completion done) override;
    void SignOut() override;
    void Disconnect() override;

    // Ends the pending sign-in as a real client does, on a worker thread (joined before returning),
    // or on the calling thread. False when none is pending.
    bool Finish(const GoogleSignInResult& result, bool onWorkerThread = true);
    bool pending() const { return static_cast<bool>(pending_); }

    std::vector<std::string> calls;  // "SignIn", "SignInSilently", "SignOut", "Disconnect"
    std::vector<GoogleSignInConfiguration> configurations;

private:
    Completion pending_;
};

class FakeFacebookClient : public FacebookClient {
public:
    void Init(std::function<void()> onInitComplete, std::function<void(bool shown)> onHideUnity) override;
    bool IsInitialized() const override { return initialized; }
    void ActivateApp() override { calls.push_back("ActivateApp"); }
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void()> onResult) override;
    bool IsLoggedIn() const override { return loggedIn; }
    void Api(const std::string& query, std::function<void(const FacebookGraphResult&)> onResult) override;
    void LogOut() override;

    // Ends the pending request of each kind; false when none is pending.
    bool FinishInit(bool ok);
    bool FinishLogin(bool userLoggedIn);
    bool AnswerGraph(const FacebookGraphResult& result);
    // The client's own views cover the game (false) or leave it (true).
    void CoverGame(bool shown) {
        if (onHide_) onHide_(shown);
    }

    bool initialized = false;
    bool loggedIn = false;
    std::vector<std::string> calls;  // "Init", "ActivateApp", "LogIn", "Api", "LogOut"
    std::vector<std::string> permissions;
    std::vector<std::string> queries;

private:
    std::function<void()> onInit_, onLogin_;
    std::function<void(bool)> onHide_;
    std::function<void(const FacebookGraphResult&)> onGraph_;
};

}  // namespace engine
