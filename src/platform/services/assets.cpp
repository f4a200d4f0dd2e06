#include "platform/services/assets.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/core/bounded_file.h"
#include "platform/core/log.h"

namespace fs = std::filesystem;

namespace engine {

namespace {
// The app's own text files are small; a cap keeps a wrong path (a device, a huge file) harmless.
constexpr size_t kMaxTextBytes = size_t(4) << 20;

std::string ExecutableDir() {
    // The link's target without its file name: /opt/game/app gives /opt/game. A failed read gives
    // an empty string, which makes FindAssetDir skip this choice.
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.parent_path().string();
}
}  // namespace

std::string Assets::FindAssetDir() {
    if (const char* env = std::getenv("VELMORA_ASSETS"); env && *env) {
        std::error_code ec;
        if (fs::is_directory(env, ec)) return env;
    }
    return FindAssetDirBeside(ExecutableDir());
}

std::string Assets::FindAssetDirBeside(const std::string& programDir) {
    // Installed (<prefix>/bin beside <prefix>/share/velmora) wherever the prefix is, then the build tree
    // (<build>/src/velmora and <build>/tests/* beside <build>/assets), then a folder next to the program.
    const fs::path program(programDir);
    const fs::path candidates[] = {program / ".." / "share" / "velmora", program / ".." / "assets",
                                   program / "assets"};
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (!programDir.empty() && fs::is_directory(candidate, ec))
            return candidate.lexically_normal().string();
    }
    // None there: the installed place, so what is missing is named where it was looked for.
    return candidates[0].lexically_normal().string();
}

Assets::Assets(std::string dir, ImageDecoder* decoder)
    : dir_(dir.empty() ? FindAssetDir() : std::move(dir)), decoder_(decoder) {}

std::string Assets::Path(const std::string& relative) const {
    return dir_ + "/" + relative;
}

bool Assets::Exists(const std::string& relative) const {
    std::error_code ec;
    return fs::exists(Path(relative), ec);
}

SpriteRef Assets::Sprite(const std::string& relative) {
    if (auto it = sprites_.find(relative); it != sprites_.end()) return it->second;
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->name = fs::path(relative).stem().string();
    if (decoder_) {
        // Decoded when first drawn; a missing file is told at once, as before any draw.
        const std::string path = Path(relative);
        if (!Exists(relative)) {
            Log::Warning("Picture missing: " + path);
        } else {
            // The callback copies the path and the decoder pointer and keeps nothing of this
            // object, so the decoder must outlive sprites still waiting to be drawn.
            sprite->decode = [decoder = decoder_, path] {
                auto texture = decoder->LoadFile(path);
                if (!texture) Log::Warning("Picture missing: " + path);
                return texture;
            };
        }
    }
    sprites_[relative] = sprite;
    return sprite;
}

AudioClipRef Assets::Clip(const std::string& relative) {
    if (auto it = clips_.find(relative); it != clips_.end()) return it->second;
    auto clip = LoadClip(Path(relative));
    clips_[relative] = clip;
    return clip;
}

std::optional<std::string> Assets::ReadText(const std::string& relative) const {
    // A leading slash marks an absolute path, which is used as it stands.
    return ReadRegularFile(relative.empty() || relative[0] != '/' ? Path(relative) : relative, kMaxTextBytes);
}

}  // namespace engine
