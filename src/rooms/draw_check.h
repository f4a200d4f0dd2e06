#pragma once
// DrawCheck: whether a room drew its cards fairly. The room commits to its shuffled deck before the
// start ("DeckCommit": the SHA-256 of salt, ":" and the order) and reveals order and salt at the end
// ("DeckReveal"); a fair draw matches the commitment, holds each of the 52 cards once, and is the
// order the cards actually came in.
#include <string>
#include <vector>

namespace Morvane {

struct DrawCheck {
    enum class Verdict { Unchecked, Fair, Unfair };
    Verdict verdict = Verdict::Unchecked;
    std::string reason;  // why a draw is unfair, for the log

    // The line the results panel shows ("" while the room has revealed nothing).
    std::string Line() const;
};

// Lower-case hex SHA-256 of salt + ":" + order.
std::string DeckCommitment(const std::string& order, const std::string& salt);

// `received` are the cards this device was sent, in order; a game that ended early got a prefix.
DrawCheck CheckDraw(const std::string& commitment, const std::string& order, const std::string& salt,
                    const std::vector<std::string>& received);

}  // namespace Morvane
