#pragma once
// The device's picture gallery: a chooser for one picture, and a loader of picture files at their
// full size. Phones have a system picker; the desktop build shows its own chooser in the window.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/sprite.h"

namespace engine {

class Gallery {
public:
    // The chosen file's path, or nullopt when the player cancelled.
    using Answer = std::function<void(std::optional<std::string> path)>;

    virtual ~Gallery() = default;
    // Lets the player choose one picture; `answer` is called once, on the main thread, later.
    virtual void PickImage(const std::string& title, const std::string& mimeType, Answer answer) = 0;
    // The picture file at `path` at its full size, or null when it can't be read as a picture.
    virtual std::shared_ptr<Texture> LoadImageAtPath(const std::string& path) = 0;
};

// A gallery for tests and scripted runs: records the pickers opened and answers when told to; loads
// the files it was given.
class FakeGallery : public Gallery {
public:
    struct Request {
        std::string title, mimeType;
    };
    void PickImage(const std::string& title, const std::string& mimeType, Answer answer) override {
        requests.push_back({title, mimeType});
        pending_ = std::move(answer);
    }
    std::shared_ptr<Texture> LoadImageAtPath(const std::string& path) override {
        loads.push_back(path);
        auto it = files.find(path);
        return it == files.end() ? nullptr : it->second;
    }
    // Answers the open picker (false when none is open).
    bool Answer(std::optional<std::string> path) {
        if (!pending_) return false;
        auto answer = std::move(pending_);
        pending_ = nullptr;
        answer(std::move(path));
        return true;
    }

    std::vector<Request> requests;
    std::vector<std::string> loads;
    std::map<std::string, std::shared_ptr<Texture>> files;  // what LoadImageAtPath finds

private:
    Gallery::Answer pending_;
};

}  // namespace engine
