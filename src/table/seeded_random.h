#pragma once
// SeededRandom: a RoundRandom of its own, for a driver without the app (the room server, the
// rules-only simulator, the tests). It is the same generator with the same distributions as the app's
// shared one, so a seed gives the same deals and draw orders here as there.
#include <cstdint>
#include <random>

#include "table/round_random.h"

namespace Morvane {

class SeededRandom final : public RoundRandom {
public:
    explicit SeededRandom(uint64_t seed) : engine_(seed) {}
    void Seed(uint64_t seed) { engine_.seed(seed); }

    int Range(int minInclusive, int maxExclusive) override;
    float Value() override;

private:
    std::mt19937_64 engine_;
};

}  // namespace Morvane
