/*
 * Serves whole-number draws from a queue of scripted values first, then from one generator created
 * on first use.
 */
#include "platform/core/random.h"

#include <cassert>

namespace engine {

std::mt19937_64& Random::Engine() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

std::deque<int>& Random::Scripted() {
    static std::deque<int> scripted;
    return scripted;
}

int Random::Range(int minInclusive, int maxExclusive) {
    // Checked before the empty range is, so Range(3, 3) uses up a scripted value too.
    if (!Scripted().empty()) {
        int v = Scripted().front();
        Scripted().pop_front();
        assert(v >= minInclusive && (v < maxExclusive || maxExclusive <= minInclusive));
        return v;
    }
    if (maxExclusive <= minInclusive) return minInclusive;
    // This distribution includes both ends, hence the - 1: Range(0, 6) gives 0 to 5.
    std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
    return dist(Engine());
}

// Bypasses the script: queued values stay for the next Range call.
float Random::Value() {
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    return dist(Engine());
}

void Random::Seed(uint64_t seed) {
    Engine().seed(seed);
}

void Random::Script(std::initializer_list<int> values) {
    for (int v : values) Scripted().push_back(v);
}

void Random::ClearScript() {
    Scripted().clear();
}

size_t Random::ScriptedLeft() {
    return Scripted().size();
}

}  // namespace engine
