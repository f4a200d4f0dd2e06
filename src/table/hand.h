#pragma once
// A target hand as the rules hold it: three deck positions (0..51, the deck's order), in the order the
// hand's cards are shown, and a player's six hands by kind. The card codes appear only where a hand
// crosses to a screen or a message.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "cards/cards.h"

namespace Morvane {

using Hand = std::array<int, 3>;
using Hands = std::array<Hand, kTargetCount>;

// The set of a hand's cards.
CardSet HandSet(const Hand& hand);
// The hand's three card codes.
std::vector<std::string> HandCodes(const Hand& hand);
// The hand of three card codes; none when they are not three deck cards.
std::optional<Hand> HandOf(const std::vector<std::string>& codes);
// A player's six hands; none when one of them is not three deck cards.
std::optional<Hands> HandsOf(const PlayerData& player);

}  // namespace Morvane
