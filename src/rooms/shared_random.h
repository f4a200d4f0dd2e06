#pragma once
// SharedRandom: the rules' chance taken from the app's one shared generator, so a deal and a draw
// order use its numbers where the game always has (and a test's scripted numbers reach them).
#include "platform/core/random.h"
#include "table/round_random.h"

namespace Morvane {

class SharedRandom final : public RoundRandom {
public:
    static SharedRandom& Instance() {
        static SharedRandom shared;
        return shared;
    }
    int Range(int minInclusive, int maxExclusive) override {
        return engine::Random::Range(minInclusive, maxExclusive);
    }
    float Value() override { return engine::Random::Value(); }
};

}  // namespace Morvane
