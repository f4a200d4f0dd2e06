#pragma once

#include <string>
#include <vector>

namespace Morvane::Assets {

enum class Wave { Sine, Square, Bell };

// One synthesised note: a tone gliding from `freq` to `freqEnd` with a quick attack and an
// exponential fade (`decay` is the time in seconds to fall to about a third).
struct Note {
    float start = 0.0f;
    float length = 0.1f;
    float freq = 440.0f;
    float freqEnd = 0.0f;  // 0 keeps `freq`
    float gain = 1.0f;
    Wave wave = Wave::Sine;
    float attack = 0.005f;
    float decay = 1.0f;
};

// A mono effect sound built from notes and written as 16-bit PCM WAV.
class Sound {
public:
    static constexpr int sampleRate = 44100;

    explicit Sound(float seconds);

    void Add(const Note& note);
    void AddNoise(float start, float length, float gain, unsigned seed);  // a short fading hiss
    void Normalise(float peak);  // scales the loudest sample to `peak` (0..1)

    // False with the reason on stderr.
    bool SaveWav(const std::string& path) const;

private:
    std::vector<float> samples;
};

}  // namespace Morvane::Assets
