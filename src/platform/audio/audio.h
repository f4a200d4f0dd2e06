#pragma once
// Sound: clips loaded from WAV files, played one-shot on an audio source; a new clip overlaps what
// already plays there. The runner installs the backend: SDL_mixer on desktops, a recorder headless.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component.h"

namespace engine {

struct AudioClip {
    std::string name;  // the file stem, e.g. "rank_12"
    std::string path;  // WAV file; empty for a silent placeholder
    float length = 0;  // seconds, when known
};
using AudioClipRef = std::shared_ptr<AudioClip>;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void PlayOneShot(const AudioClip& clip, float volume) = 0;
};

// Records every clip played, for tests and scripted runs.
class RecordingAudio : public AudioBackend {
public:
    struct Played {
        std::string clip;
        double time;  // the engine's scaled time when it started
    };
    void PlayOneShot(const AudioClip& clip, float volume) override;
    std::vector<Played> played;
};

class AudioSource : public Component {
public:
    float volume = 1;
    bool mute = false;
    // Plays the clip once through the installed backend (none installed: silence).
    void PlayOneShot(const AudioClipRef& clip);
};

// A clip from a WAV file; a missing file gives a silent clip and a logged warning.
AudioClipRef LoadClip(const std::string& path);

}  // namespace engine
