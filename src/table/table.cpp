/*
 * Keeps the places in a vector that only grows until Clear, so an index from Find stays good while
 * players come and go. Presence is a flag on the place, and Join, Leave and Present all look the
 * id up through Find first.
 */
#include "table/table.h"

#include <algorithm>

namespace Morvane {

Table::JoinResult Table::Join(const std::string& id, const std::string& name, const std::string& image) {
    if (const int at = Find(id); at >= 0) {
        TablePlayer& player = players_[size_t(at)];
        if (player.present) return JoinResult::AlreadyIn;
        player.present = true;
        return JoinResult::Joined;
    }
    // Counts those present, not the places, so players_ can grow past 45 entries as people leave
    // and new ones come.
    if (PresentCount() >= kMaxPlayers) return JoinResult::Full;
    players_.push_back({id, name, image, true});
    return JoinResult::Joined;
}

bool Table::Leave(const std::string& id) {
    const int at = Find(id);
    if (at < 0 || !players_[size_t(at)].present) return false;
    players_[size_t(at)].present = false;
    return true;
}

int Table::Find(const std::string& id) const {
    for (size_t i = 0; i < players_.size(); ++i)
        if (players_[i].id == id) return int(i);
    return -1;
}

bool Table::Present(const std::string& id) const {
    const int at = Find(id);
    return at >= 0 && players_[size_t(at)].present;
}

size_t Table::PresentCount() const {
    return size_t(
        std::count_if(players_.begin(), players_.end(), [](const TablePlayer& p) { return p.present; }));
}

void Table::Clear() {
    players_.clear();
    stake = 0;
    roomCode.clear();
    admin = false;
}

}  // namespace Morvane
