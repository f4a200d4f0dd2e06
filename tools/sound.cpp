#include "sound.h"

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

double Voice(Wave wave, double phase) {
    switch (wave) {
        case Wave::Sine:
            return std::sin(phase);
        case Wave::Square: {
            // Band-limited: odd harmonics only up to the 9th keep it soft and free of aliasing.
            double sum = 0.0;
            for (int h = 1; h <= 9; h += 2) {
                sum += std::sin(phase * h) / h;
            }
            return sum * 0.8;
        }
        case Wave::Bell:
            return std::sin(phase) + 0.4 * std::sin(phase * 2.76) + 0.2 * std::sin(phase * 5.40);
    }
    return 0.0;
}

void PutLe(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

}  // namespace

Sound::Sound(float seconds) : samples(static_cast<std::size_t>(seconds * sampleRate), 0.0f) {}

void Sound::Add(const Note& note) {
    const auto first = static_cast<std::size_t>(note.start * sampleRate);
    const auto count = static_cast<std::size_t>(note.length * sampleRate);
    const float freqEnd = note.freqEnd > 0.0f ? note.freqEnd : note.freq;
    double phase = 0.0;
    for (std::size_t i = 0; i < count && first + i < samples.size(); ++i) {
        const float t = static_cast<float>(i) / sampleRate;
        const float f = note.freq + (freqEnd - note.freq) * t / note.length;
        phase += twoPi * f / sampleRate;
        float envelope = std::exp(-t / note.decay);
        envelope *= std::min(1.0f, t / note.attack);
        envelope *= std::min(1.0f, (note.length - t) / release);
        samples[first + i] += static_cast<float>(note.gain * envelope * Voice(note.wave, phase));
    }
}

void Sound::AddNoise(float start, float length, float gain, unsigned seed) {
    const auto first = static_cast<std::size_t>(start * sampleRate);
    const auto count = static_cast<std::size_t>(length * sampleRate);
    std::uint32_t state = seed;
    for (std::size_t i = 0; i < count && first + i < samples.size(); ++i) {
        state = state * 1664525u + 1013904223u;  // a fixed generator keeps the files the same on every build
        const float white = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
        const float fade = 1.0f - static_cast<float>(i) / static_cast<float>(count);
        samples[first + i] += gain * white * fade * fade;
    }
}

void Sound::Normalise(float peak) {
    float loudest = 0.0f;
    for (float s : samples) {
        loudest = std::max(loudest, std::fabs(s));
    }
    if (loudest > 0.0f) {
        for (float& s : samples) {
            s *= peak / loudest;
        }
    }
}

bool Sound::SaveWav(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
        return false;
    }
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    PutLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    PutLe(out, 16, 4);  // format chunk size
    PutLe(out, 1, 2);   // PCM
    PutLe(out, 1, 2);   // mono
    PutLe(out, sampleRate, 4);
    PutLe(out, sampleRate * 2, 4);  // bytes per second
    PutLe(out, 2, 2);               // bytes per frame
    PutLe(out, 16, 2);              // bits per sample
    out.write("data", 4);
    PutLe(out, dataBytes, 4);
    for (float s : samples) {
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
