#pragma once
// The Google account sign-in client: a configuration, then sign-ins that end in a task result. A real
// client completes its task on a thread of its own; callers must not touch the game from the handler.
#include <functional>
#include <string>
#include <vector>

namespace engine {

struct GoogleSignInConfiguration {
    std::string WebClientId;
    bool RequestEmail = false;
    bool RequestIdToken = false;
    bool UseGameSignIn = false;
};

// How a sign-in task ended: faulted (with the errors the client listed, maybe none), cancelled, or
// completed with the account's display name and picture address.
struct GoogleSignInResult {
    enum class End { Faulted, Canceled, Completed };
    struct Error {
        std::string statusName;  // the status code's name, e.g. "DeveloperError"
        std::string message;
    };
    End end = End::Canceled;
    std::vector<Error> errors;
    std::string exceptionText;  // the task's own error text
    std::string displayName;
    std::string imageUrl;
};

class GoogleSignIn {
public:
    using Completion = std::function<void(const GoogleSignInResult&)>;
    virtual ~GoogleSignIn() = default;
    virtual void SetConfiguration(const GoogleSignInConfiguration& configuration) = 0;
    // Both end by calling `done` once, on any thread.
    virtual void SignIn(Completion done) = 0;
    virtual void SignInSilently(Completion done) = 0;
    virtual void SignOut() = 0;
    virtual void Disconnect() = 0;
};

}  // namespace engine
