#pragma once
// The Facebook social-login and Graph client. Its handlers run in the frame loop.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// A Graph answer: an error text (absent on success) and the raw JSON body.
struct FacebookGraphResult {
    std::optional<std::string> error;
    std::string rawResult;
};

class FacebookClient {
public:
    virtual ~FacebookClient() = default;
    // `onHideUnity` is called with false while the client's own views cover the game, true after.
    virtual void Init(std::function<void()> onInitComplete, std::function<void(bool shown)> onHideUnity) = 0;
    virtual bool IsInitialized() const = 0;
    // An app event for the client's statistics.
    virtual void ActivateApp() = 0;
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                          std::function<void()> onResult) = 0;
    virtual bool IsLoggedIn() const = 0;
    // A GET request of a Graph path with its query.
    virtual void Api(const std::string& query, std::function<void(const FacebookGraphResult&)> onResult) = 0;
    virtual void LogOut() = 0;
};

}  // namespace engine
