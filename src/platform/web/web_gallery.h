#pragma once
// The browser's gallery: the page's own file chooser (an <input type=file>). The chosen picture is
// copied into the data folder, so the profile's picture is still there after a reload, and loaded
// with SDL_image.
#include <memory>
#include <string>

#include "platform/services/gallery.h"

namespace engine {

class WebGallery : public Gallery {
public:
    // Where chosen pictures are kept, inside the data folder the page keeps in IndexedDB.
    static constexpr const char* kFolder = "/data/gallery";

    ~WebGallery() override;
    void PickImage(const std::string& title, const std::string& mimeType, Answer answer) override;
    // A picture of the folder that can't be read is removed; once one is read, the others, chosen
    // before it, are removed: the folder keeps only the picture in use.
    std::shared_ptr<Texture> LoadImageAtPath(const std::string& path) override;

    // The page's answer to the open chooser: the copied file's path, or empty when none was chosen.
    static void Answered(const std::string& path);

private:
    Answer pending_;
};

}  // namespace engine
