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

// A mono sound: an effect built from notes, or a recorded clip read from a WAV file; written as
// 16-bit PCM WAV.
class Sound {
public:
    static constexpr int effectRate = 44100;

    explicit Sound(float seconds, int rate = effectRate);

    void Add(const Note& note);
    void AddNoise(float start, float length, float gain, unsigned seed);  // a short fading hiss
    // Brings the sound to the loudness every clip of the game shares, so no call or effect is
    // louder than another, and cuts the silence after its end (a short fade-out is kept).
    void Level();

    // The first channel of a WAV file SDL can read. False with the reason on stderr.
    static bool LoadWav(const std::string& path, Sound& into);
    // False with the reason on stderr.
    bool SaveWav(const std::string& path) const;

    // Loudness in dB below full scale: the mean power over the 20 ms windows that are no more than
    // 30 dB below the loudest one, so pauses inside a clip don't count.
    float Loudness() const;
    float Seconds() const { return float(samples.size()) / float(rate); }

private:
    int rate;
    std::vector<float> samples;
};

}  // namespace Morvane::Assets
