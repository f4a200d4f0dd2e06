/*
 * Draws from one engine, so the order of calls shapes later results; an empty range leaves the
 * engine untouched.
 */
#include "table/seeded_random.h"

namespace Morvane {

int SeededRandom::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int> dist(minInclusive, maxExclusive - 1);
    return dist(engine_);
}

float SeededRandom::Value() {
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    return dist(engine_);
}

}  // namespace Morvane
