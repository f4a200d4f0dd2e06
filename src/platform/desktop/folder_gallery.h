#pragma once
// The desktop's gallery: an in-window chooser listing the picture files of the user's pictures
// folder ($XDG_PICTURES_DIR, else ~/Pictures), with a path field for a file anywhere else, and
// full-size loading through SDL_image.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/services/gallery.h"

namespace engine {

class FolderGallery : public Gallery {
public:
    explicit FolderGallery(Engine& engine) : engine_(engine) {}

    // Builds the chooser "GalleryPicker" over everything else: "List/Content/<file name>" rows put
    // their path into "Path"; "Choose" answers the path in the field, "Cancel" and the back key
    // answer no path. The back key goes to the chooser alone, as a phone's gallery takes it.
    void PickImage(const std::string& title, const std::string& mimeType, Answer answer) override;
    std::shared_ptr<Texture> LoadImageAtPath(const std::string& path) override;

    // The folder the chooser lists, and the picture files in it, sorted by name (at most kMaxFiles).
    static std::filesystem::path PicturesFolder();
    static std::vector<std::filesystem::path> PictureFiles(const std::filesystem::path& folder);
    static constexpr size_t kMaxFiles = 500;

private:
    void CatchBackKey();

    Engine& engine_;
    // The open chooser's cancel (empty while none is open), read by the back key's system, which
    // outlives this gallery and so holds it weakly.
    std::shared_ptr<std::function<void()>> cancel_;
};

}  // namespace engine
