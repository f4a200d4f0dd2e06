/*
 * Picks the names and pictures of computer players with random numbers passed in. Name and
 * TakeAvatar both change the caller's list, adding to `taken` or removing from `free`, so repeated
 * calls on the same list give different results.
 */
#include "table/bots.h"

#include <algorithm>
#include <string_view>

namespace Morvane {

std::string Bots::Name(RoundRandom& random, const std::vector<std::string>* names,
                       std::vector<std::string>& taken) {
    auto used = [&taken](const std::string& name) {
        return name.empty() || std::find(taken.begin(), taken.end(), name) != taken.end();
    };
    std::string name;
    // With at least one usable name the redraw loop can end; an empty list counts as all used and
    // goes to the numbering.
    if (names && !std::all_of(names->begin(), names->end(), used)) {
        do name = (*names)[size_t(random.Range(0, int(names->size())))];
        while (used(name));
    } else {
        // The list ran out of new names: number the rest, so the game still gets its bots.
        int n = 1;
        do name = "Player " + std::to_string(n++);
        while (used(name));
    }
    taken.push_back(name);
    return name;
}

size_t Bots::DistinctNames(const std::vector<std::string>* names, size_t enough) {
    if (!names) return 0;
    std::vector<std::string_view> seen;
    seen.reserve(enough);
    for (const std::string& name : *names) {
        if (seen.size() == enough) break;
        if (!name.empty() && std::find(seen.begin(), seen.end(), name) == seen.end()) seen.push_back(name);
    }
    return seen.size();
}

std::vector<std::string> Bots::Avatars(const std::string& own) {
    std::vector<std::string> avatars;
    for (int a = 0; a <= 8; ++a) avatars.push_back(std::to_string(a));
    // An own picture of "3" leaves eight; one outside "0" to "8" leaves all nine.
    std::erase(avatars, own);
    return avatars;
}

std::string Bots::TakeAvatar(RoundRandom& random, std::vector<std::string>& free) {
    // `free` must not be empty, or there is nothing to pick.
    const auto pick = free.begin() + random.Range(0, int(free.size()));
    std::string avatar = std::move(*pick);
    free.erase(pick);
    return avatar;
}

}  // namespace Morvane
