/*
 * Loads sound clips and passes them to the installed backend. AudioSource looks the backend up at
 * each call, and RecordingAudio stands in for one by noting the clip's name and the engine time.
 */
#include "platform/audio/audio.h"

#include <filesystem>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace engine {

void RecordingAudio::PlayOneShot(const AudioClip& clip, float) {
    played.push_back({clip.name, Engine::HasCurrent() ? Engine::Current().time : 0});
}

void AudioSource::PlayOneShot(const AudioClipRef& clip) {
    if (!clip || mute) return;
    if (auto* backend = gameObject()->engine().GetService<AudioBackend>())
        backend->PlayOneShot(*clip, volume);
}

AudioClipRef LoadClip(const std::string& path) {
    auto clip = std::make_shared<AudioClip>();
    std::filesystem::path p(path);
    clip->name = p.stem().string();
    std::error_code ec;
    // With the error code, a failing look-up counts as a missing file instead of throwing.
    if (std::filesystem::exists(p, ec)) {
        clip->path = path;
        // The length from the RIFF header: data bytes over bytes per second.
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            unsigned char h[44];
            if (std::fread(h, 1, 44, f) == 44) {
                auto u32 = [&](int o) {
                    return uint32_t(h[o]) | uint32_t(h[o + 1]) << 8 | uint32_t(h[o + 2]) << 16 |
                           uint32_t(h[o + 3]) << 24;
                };
                // Bytes 28 and 40 fit the plain 44-byte header. For example, 352800 data bytes at
                // 176400 bytes per second give 2 seconds; a zero rate leaves the length 0.
                uint32_t byteRate = u32(28);
                uint32_t dataSize = u32(40);
                if (byteRate > 0) clip->length = float(dataSize) / float(byteRate);
            }
            std::fclose(f);
        }
    } else {
        Log::Warning("Sound file missing, the clip stays silent: " + path);
    }
    return clip;
}

}  // namespace engine
