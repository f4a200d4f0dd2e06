/*
 * Judges a room's draw from what it revealed at the end. CheckDraw hashes the revealed order and
 * salt again, then checks the deck's cards and the order in which they were received; it stops at
 * the first test that fails and keeps that as the reason. Line words the verdict for the panel
 * without the reason.
 */
#include "rooms/draw_check.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "cards/cards.h"

namespace Morvane {

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        // Without a further separator, end is npos and substr cuts the count down to the rest of
        // the text. Empty parts are kept, so "a," gives "a" and "".
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

DrawCheck Unfair(std::string reason) {
    return {DrawCheck::Verdict::Unfair, std::move(reason)};
}

}  // namespace

std::string DrawCheck::Line() const {
    switch (verdict) {
        case Verdict::Fair:
            return "Fair draw: the room's deck matches what it promised";
        case Verdict::Unfair:
            return "Unfair draw: the room's deck does not match what it promised";
        case Verdict::Unchecked:
            break;
    }
    return "";
}

std::string DeckCommitment(const std::string& order, const std::string& salt) {
    const std::string input = salt + ":" + order;
    unsigned char digest[crypto_hash_sha256_BYTES];
    // The empty text of a failed hash can't match, because CheckDraw turns away an empty
    // commitment beforehand.
    if (crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 0)
        return "";
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest) {
        // High half first: byte 0x0a becomes "0a", so leading zeros stay.
        text.push_back(hex[byte >> 4]);
        text.push_back(hex[byte & 15]);
    }
    return text;
}

DrawCheck CheckDraw(const std::string& commitment, const std::string& order, const std::string& salt,
                    const std::vector<std::string>& received) {
    if (commitment.empty()) return Unfair("the room committed to no deck before the start");
    // Our digest is lower case, so a commitment sent in upper-case hex must be lowered to match.
    std::string promised = commitment;
    std::transform(promised.begin(), promised.end(), promised.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (DeckCommitment(order, salt) != promised)
        return Unfair("the revealed deck and salt do not hash to the commitment");

    const std::vector<std::string> cards = Split(order, ',');
    const auto& deck = Deck();
    std::set<std::string> seen;
    for (const auto& card : cards) {
        if (std::find(deck.begin(), deck.end(), card) == deck.end())
            return Unfair("the revealed deck holds \"" + card + "\", which is no card");
        if (!seen.insert(card).second) return Unfair("the revealed deck holds " + card + " twice");
    }
    // By now every entry is a different card of the deck, so equal sizes mean that none is
    // missing.
    if (cards.size() != deck.size())
        return Unfair("the revealed deck holds " + std::to_string(cards.size()) + " cards");
    // The size test must come first, or std::equal would read past the end of cards. Seven
    // received cards are compared with the first seven.
    if (received.size() > cards.size() || !std::equal(received.begin(), received.end(), cards.begin()))
        return Unfair("the cards came in another order than the revealed deck");
    return {DrawCheck::Verdict::Fair, ""};
}

}  // namespace Morvane
