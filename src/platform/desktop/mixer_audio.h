#pragma once
// MixerAudio: one-shot clips through SDL_mixer, each on a free channel of kChannels so clips
// overlap. Owns the audio device: it opens with Open and closes with the last reference.
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/audio/audio.h"

struct Mix_Chunk;

namespace engine {

class MixerAudio : public AudioBackend {
public:
    static constexpr int kChannels = 32;
    static constexpr int kFrequency = 44100;

    // The backend on the default audio device, or null (with a logged warning) when no device opens:
    // the game then runs silent.
    static std::shared_ptr<MixerAudio> Open();
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    // Loads the clip's file on first use (kept for the run); a file that won't load stays silent and
    // is reported once. When every channel is busy the oldest sound gives way.
    void PlayOneShot(const AudioClip& clip, float volume) override;

private:
    MixerAudio() = default;
    Mix_Chunk* Chunk(const std::string& path);

    std::unordered_map<std::string, Mix_Chunk*> chunks_;  // null: the file failed to load
};

}  // namespace engine
