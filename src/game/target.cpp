#include "game/target.h"

namespace Morvane {

const char* Target::HintClip(Targets kind) {
    switch (kind) {
        case Targets::TrailOrSet:
            return "trail_set_hint";
        case Targets::PureSequence:
            return "pure_seq_hint";
        case Targets::Sequence:
            return "sequence_hint";
        case Targets::Color:
            return "color_hint";
        case Targets::Pair:
            return "pair_hint";
        case Targets::HighCard:
            return "high_card_hint";
    }
    return "";
}

}  // namespace Morvane
