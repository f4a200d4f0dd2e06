#pragma once
// The hand rules: whether three cards form a hand of a given kind. The room server proves claims with
// them, so they accept exactly the hands the dealer can deal, the ace-queen-king case included.
#include <array>
#include <string>

#include "cards/cards.h"

namespace Morvane {

// Three ranks form a run when, taken as a set, they are r, r + 1, r + 2 for some r from 1 to 11, or
// queen, king, ace; king, ace, two is no run.
bool IsRun(int a, int b, int c);

// Whether the three cards, in any order, form a hand of the kind. Three distinct deck cards are
// needed; the tests per kind are those of the Targets table:
//   TrailOrSet    one rank, three different suits
//   PureSequence  a run, one suit
//   Sequence      a run, suits not all the same
//   Color         one suit, three different ranks, not three consecutive numbers
//   Pair          two cards of one rank on different suits, the third of another rank
//   HighCard      three different ranks, not three consecutive numbers, suits not all the same
// "Consecutive numbers" compares plain ranks, so ace-queen-king of one suit is both a Color and a
// PureSequence, as the dealer can deal it for either.
bool IsHand(Targets kind, const std::array<std::string, 3>& cards);

}  // namespace Morvane
