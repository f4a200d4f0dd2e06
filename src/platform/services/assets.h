#pragma once
// The app's pictures, sounds and texts, by path relative to the asset folder. Pictures are decoded, when
// first drawn, where a decoder is installed; without one (tests) a sprite keeps its name and no pixels.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/audio.h"
#include "platform/ui/sprite.h"

namespace engine {

class Assets {
public:
    // `dir` empty: FindAssetDir().
    explicit Assets(std::string dir = "", ImageDecoder* decoder = nullptr);

    const std::string& dir() const { return dir_; }
    std::string Path(const std::string& relative) const;
    bool Exists(const std::string& relative) const;
    SpriteRef Sprite(const std::string& relative);
    AudioClipRef Clip(const std::string& relative);
    // The whole text of a file; nullopt when it can't be read.
    std::optional<std::string> ReadText(const std::string& relative) const;
    void SetDecoder(ImageDecoder* decoder) { decoder_ = decoder; }

    // $VELMORA_ASSETS when it is a folder, else FindAssetDirBeside the running program's folder.
    static std::string FindAssetDir();
    // The first folder that exists of <programDir>/../share/velmora (installed), <programDir>/../assets
    // (the build tree) and <programDir>/assets.
    static std::string FindAssetDirBeside(const std::string& programDir);

private:
    std::string dir_;
    ImageDecoder* decoder_;
    std::map<std::string, SpriteRef> sprites_;
    std::map<std::string, AudioClipRef> clips_;
};

}  // namespace engine
