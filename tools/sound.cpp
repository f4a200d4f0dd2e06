/*
 * Builds mono sounds as float samples, by mixing synthesised notes and noise or by reading a WAV
 * clip, then evens their loudness and writes 16-bit PCM. Notes and noise add onto the same buffer,
 * so they may overlap and sum past 1. Level measures, trims and rescales that buffer, so it
 * belongs after the last Add or AddNoise and before SaveWav, which clamps whatever is still too
 * large.
 */
#include "sound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>

namespace Morvane::Assets {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr float release = 0.01f;  // every note ends on a short ramp so it never clicks
// The shared loudness: about what a clear voice has at a comfortable level, with room for peaks.
constexpr float targetLoudness = -20.0f;
constexpr float peakCeiling = 0.89f;  // -1 dB
// Compared with samples before Level applies its gain, so a quiet recording is cut sooner than a
// loud one.
constexpr float silence = 0.004f;     // -48 dB: below this the clip has ended
constexpr float tail = 0.04f;         // seconds kept after the end, faded out

double Voice(Wave wave, double phase) {
    switch (wave) {
        case Wave::Sine:
            return std::sin(phase);
        case Wave::Square: {
            // Band-limited: odd harmonics only up to the 9th keep it soft and free of aliasing.
            double sum = 0.0;
            // At 44100 samples per second the 9th harmonic stays below half the rate for notes up
            // to 2450 Hz.
            for (int h = 1; h <= 9; h += 2) {
                sum += std::sin(phase * h) / h;
            }
            return sum * 0.8;
        }
        case Wave::Bell:
            // The partials aren't whole multiples of the fundamental, so the caller must let phase
            // grow; wrapping it at 2 pi would make them jump.
            return std::sin(phase) + 0.4 * std::sin(phase * 2.76) + 0.2 * std::sin(phase * 5.40);
    }
    return 0.0;
}

// Writes the low byte first whatever the host's byte order: 44100 (0xAC44) in 4 bytes gives 44 AC
// 00 00.
void PutLe(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

}  // namespace

Sound::Sound(float seconds, int rate) : rate(rate), samples(static_cast<std::size_t>(seconds * rate), 0.0f) {}

void Sound::Add(const Note& note) {
    const auto first = static_cast<std::size_t>(note.start * rate);
    const auto count = static_cast<std::size_t>(note.length * rate);
    const float freqEnd = note.freqEnd > 0.0f ? note.freqEnd : note.freq;
    double phase = 0.0;
    for (std::size_t i = 0; i < count && first + i < samples.size(); ++i) {
        const float t = static_cast<float>(i) / rate;
        const float f = note.freq + (freqEnd - note.freq) * t / note.length;
        // Phase is summed step by step because the frequency moves. With sin(twoPi * f * t), a
        // glide from 400 to 800 Hz would end sounding like 1200.
        phase += twoPi * f / rate;
        float envelope = std::exp(-t / note.decay);
        envelope *= std::min(1.0f, t / note.attack);
        // Falls to zero over the last 10 ms: 5 ms before the end the factor is 0.5.
        envelope *= std::min(1.0f, (note.length - t) / release);
        samples[first + i] += static_cast<float>(note.gain * envelope * Voice(note.wave, phase));
    }
}

void Sound::AddNoise(float start, float length, float gain, unsigned seed) {
    const auto first = static_cast<std::size_t>(start * rate);
    const auto count = static_cast<std::size_t>(length * rate);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < count && first + i < samples.size(); ++i) {
        state = state * 1664525u + 1013904223u;  // a fixed generator keeps the files the same on every build
        // The top 24 bits fit a float exactly and map to -1 up to just under 1.
        const float white = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
        // Squared below, so halfway through the noise is at a quarter of its gain.
        const float fade = 1.0f - static_cast<float>(i) / static_cast<float>(count);
        samples[first + i] += gain * white * fade * fade;
    }
}

float Sound::Loudness() const {
    const std::size_t window = std::max<std::size_t>(1, std::size_t(rate) / 50);
    std::vector<double> powers;
    for (std::size_t at = 0; at < samples.size(); at += window) {
        double sum = 0;
        const std::size_t end = std::min(samples.size(), at + window);
        for (std::size_t i = at; i < end; ++i) sum += double(samples[i]) * samples[i];
        // The last window may be short, so it is divided by its own sample count.
        powers.push_back(sum / double(end - at));
    }
    const double loudest = powers.empty() ? 0 : *std::max_element(powers.begin(), powers.end());
    if (loudest <= 0) return -120.0f;
    // The loudest window always passes its own gate, so counted is at least 1 at the division.
    const double gate = loudest * 1e-3;  // 30 dB
    double sum = 0;
    int counted = 0;
    for (double p : powers)
        if (p >= gate) {
            sum += p;
            ++counted;
        }
    return float(10 * std::log10(sum / counted));
}

void Sound::Level() {
    // The end is the last sample that is still heard; a short fade follows it.
    std::size_t end = samples.size();
    while (end > 0 && std::fabs(samples[end - 1]) < silence) --end;
    // The fade reuses quiet samples already there, so a clip that is loud to its last sample gets
    // none.
    const std::size_t fade = std::min(samples.size() - end, std::size_t(tail * rate));
    samples.resize(end + fade);
    for (std::size_t i = 0; i < fade; ++i) samples[end + i] *= 1.0f - float(i + 1) / float(fade + 1);

    const float loudness = Loudness();
    // Silent or empty sounds stop here, which also keeps peak above zero for the division below.
    if (loudness <= -120.0f) return;
    // A clip at -26 dB needs 6 dB, a gain of about 2; with a peak of 0.6 the ceiling then limits
    // it to about 1.48.
    float gain = std::pow(10.0f, (targetLoudness - loudness) / 20.0f);
    float peak = 0;
    for (float v : samples) peak = std::max(peak, std::fabs(v));
    // A clip with sharp peaks stays a little quieter rather than clip.
    gain = std::min(gain, peakCeiling / peak);
    for (float& v : samples) v *= gain;
}

// On failure `into` is left untouched; on success its rate and samples are replaced, without
// resampling.
bool Sound::LoadWav(const std::string& path, Sound& into) {
    SDL_AudioSpec spec{};
    Uint8* bytes = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path.c_str(), &spec, &bytes, &length)) {
        std::fprintf(stderr, "make_assets: cannot read %s: %s\n", path.c_str(), SDL_GetError());
        return false;
    }
    if (spec.format != AUDIO_S16LSB || spec.channels < 1) {
        SDL_FreeWAV(bytes);
        std::fprintf(stderr, "make_assets: %s is not 16-bit PCM\n", path.c_str());
        return false;
    }
    // Two bytes per channel: 4000 bytes of stereo make 1000 frames, and an incomplete last frame
    // is dropped.
    const std::size_t frames = length / (2u * spec.channels);
    into.rate = spec.freq;
    into.samples.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        std::int16_t v = 0;
        SDL_memcpy(&v, bytes + i * 2u * spec.channels, 2);
        into.samples[i] = float(v) / 32768.0f;
    }
    SDL_FreeWAV(bytes);
    return true;
}

bool Sound::SaveWav(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
        return false;
    }
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36.
    PutLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    PutLe(out, 16, 4);  // format chunk size
    PutLe(out, 1, 2);   // PCM
    PutLe(out, 1, 2);   // mono
    PutLe(out, std::uint32_t(rate), 4);
    PutLe(out, std::uint32_t(rate) * 2, 4);  // bytes per second
    PutLe(out, 2, 2);                        // bytes per frame
    PutLe(out, 16, 2);                       // bits per sample
    out.write("data", 4);
    PutLe(out, dataBytes, 4);
    for (float s : samples) {
        // Without the clamp, summed notes beyond full scale would not fit 16 bits and would turn
        // into loud jumps.
        const auto value = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        PutLe(out, static_cast<std::uint16_t>(value), 2);
    }
    if (!out) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace Morvane::Assets
