/*
 * Gives the fixed texts of a hand kind from two tables indexed by the enum's value.
 */
#include "game/target.h"

#include <array>

namespace Morvane {

namespace {

// By kind.
constexpr std::array<const char*, kTargetCount> kHintClips{
    "trail_set_hint", "pure_seq_hint", "sequence_hint", "color_hint", "pair_hint", "high_card_hint"};
// Entries must follow the order of Targets in both tables; with fewer texts than kTargetCount, the
// last entries would be null.
constexpr std::array<const char*, kTargetCount> kTitles{"TRAIL OR SET", "PURE SEQUENCE", "SEQUENCE",
                                                        "COLOR",        "PAIR",          "HIGH CARD"};

}  // namespace

const char* Target::HintClip(Targets kind) {
    return kHintClips[size_t(kind)];
}

const char* Target::Title(Targets kind) {
    return kTitles[size_t(kind)];
}

}  // namespace Morvane
