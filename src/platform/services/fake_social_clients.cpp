/*
 * Requests that end later store their callback without running it, and the matching Finish or
 * Answer method takes it out and runs it. Each slot holds one callback: a second request made
 * before the first ends replaces it, and the first is never called. SignIn and SignInSilently
 * share a slot.
 */
#include "platform/services/fake_social_clients.h"

#include <thread>
#include <utility>

namespace engine {

// ---- Google ----

void FakeGoogleSignIn::SetConfiguration(const GoogleSignInConfiguration& configuration) {
    configurations.push_back(configuration);
}

void FakeGoogleSignIn::SignIn(Completion done) {
    calls.push_back("SignIn");
    pending_ = std::move(done);
}

void FakeGoogleSignIn::SignInSilently(Completion done) {
    calls.push_back("SignInSilently");
    pending_ = std::move(done);
}

void FakeGoogleSignIn::SignOut() {
    calls.push_back("SignOut");
}

void FakeGoogleSignIn::Disconnect() {
    calls.push_back("Disconnect");
}

bool FakeGoogleSignIn::Finish(const GoogleSignInResult& result, bool onWorkerThread) {
    if (!pending_) return false;
    // Emptied before the callback runs, so a handler that starts another sign-in leaves that new
    // request pending.
    Completion done = std::exchange(pending_, nullptr);
    if (onWorkerThread) {
        std::thread worker([&] { done(result); });
        // The thread uses done and result by reference, so it must end before this method returns.
        worker.join();
    } else {
        done(result);
    }
    return true;
}

// ---- Facebook ----

void FakeFacebookClient::Init(std::function<void()> onInitComplete,
                              std::function<void(bool shown)> onHideUnity) {
    calls.push_back("Init");
    onInit_ = std::move(onInitComplete);
    // Not used up like onInit_: CoverGame can call it again and again.
    onHide_ = std::move(onHideUnity);
}

void FakeFacebookClient::LogInWithReadPermissions(const std::vector<std::string>& asked,
                                                  std::function<void()> onResult) {
    calls.push_back("LogIn");
    permissions = asked;
    onLogin_ = std::move(onResult);
}

void FakeFacebookClient::Api(const std::string& query,
                             std::function<void(const FacebookGraphResult&)> onResult) {
    calls.push_back("Api");
    queries.push_back(query);
    onGraph_ = std::move(onResult);
}

void FakeFacebookClient::LogOut() {
    calls.push_back("LogOut");
    loggedIn = false;
}

bool FakeFacebookClient::FinishInit(bool ok) {
    if (!onInit_) return false;
    // Set before the callback, which gets no argument and can only learn the outcome from
    // IsInitialized.
    initialized = ok;
    std::exchange(onInit_, nullptr)();
    return true;
}

bool FakeFacebookClient::FinishLogin(bool userLoggedIn) {
    if (!onLogin_) return false;
    loggedIn = userLoggedIn;
    std::exchange(onLogin_, nullptr)();
    return true;
}

bool FakeFacebookClient::AnswerGraph(const FacebookGraphResult& result) {
    if (!onGraph_) return false;
    std::exchange(onGraph_, nullptr)(result);
    return true;
}

}  // namespace engine
