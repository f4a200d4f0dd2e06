#pragma once
// The one shared uniform generator. Tests seed it or script the next draws to hit a named case.
#include <cstdint>
#include <deque>
#include <random>

namespace engine {

class Random {
public:
    // A whole number from minInclusive to maxExclusive - 1 (minInclusive when the range is empty).
    static int Range(int minInclusive, int maxExclusive);
    // A float from 0 to 1.
    static float Value();
    static void Seed(uint64_t seed);
    // The next Range() calls return these numbers, in order, before the generator is used again.
    // A scripted number outside the asked range is a test error and asserts.
    static void Script(std::initializer_list<int> values);
    static void ClearScript();
    static size_t ScriptedLeft();

private:
    static std::mt19937_64& Engine();
    static std::deque<int>& Scripted();
};

}  // namespace engine
