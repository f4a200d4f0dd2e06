#pragma once
// The native share sheet. Desktops have none: their build puts the text on the clipboard and says so,
// so the screen can tell the player where the text went.
#include <string>
#include <vector>

namespace engine {

class ShareSheet {
public:
    enum class Result { Shown, Copied, Failed };
    virtual ~ShareSheet() = default;
    virtual Result Share(const std::string& subject, const std::string& title, const std::string& text) = 0;
};

// Keeps every request and answers with `result`.
class RecordingShareSheet : public ShareSheet {
public:
    struct Request {
        std::string subject, title, text;
    };
    Result Share(const std::string& subject, const std::string& title, const std::string& text) override {
        requests.push_back({subject, title, text});
        return result;
    }
    std::vector<Request> requests;
    Result result = Result::Shown;
};

}  // namespace engine
