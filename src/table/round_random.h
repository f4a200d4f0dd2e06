#pragma once
// RoundRandom: where the rules take their chance from. The app hands the rules its one shared
// generator, so a deal and a draw order use the numbers in the order the game always has; a driver
// without the app uses a SeededRandom, which gives the same numbers for the same seed.
namespace Morvane {

class RoundRandom {
public:
    // A whole number from minInclusive to maxExclusive - 1 (minInclusive when the range is empty).
    virtual int Range(int minInclusive, int maxExclusive) = 0;
    // A float from 0 to 1.
    virtual float Value() = 0;

protected:
    ~RoundRandom() = default;
};

}  // namespace Morvane
