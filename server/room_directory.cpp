/*
 * Owns the rooms of one process in a map by id and hands out plain pointers, which hold until
 * Remove destroys the room. Lookups by exact id use the map, while the search ignoring case and
 * the listing go through all rooms.
 */
#include "room_directory.h"

#include <algorithm>
#include <cctype>

namespace Morvane::server {

Room* InProcessRoomDirectory::Find(const std::string& id) {
    auto it = rooms_.find(id);
    return it == rooms_.end() ? nullptr : it->second.get();
}

Room* InProcessRoomDirectory::FindIgnoringCase(const std::string& id) {
    auto lower = [](unsigned char c) { return std::tolower(c); };
    Room* found = nullptr;
    for (auto& [key, room] : rooms_) {
        // Compared letter by letter in lower case. With both "ABCD" and "AbCd" present, "abcd"
        // hits twice and gives null.
        if (!std::ranges::equal(key, id, {}, lower, lower)) continue;
        if (found) return nullptr;
        found = room.get();
    }
    return found;
}

Room* InProcessRoomDirectory::Add(std::unique_ptr<Room> room) {
    // The slot is reserved empty first. If the id is taken, the room already there stays untouched
    // and the one passed in is destroyed on return.
    auto [it, added] = rooms_.try_emplace(room->Id(), nullptr);
    if (!added) return nullptr;
    it->second = std::move(room);
    return it->second.get();
}

void InProcessRoomDirectory::Remove(const std::string& id) {
    // Moved out first, so that a lookup from the room's destructor finds nothing half-destroyed.
    auto it = rooms_.find(id);
    if (it == rooms_.end()) return;
    std::unique_ptr<Room> room = std::move(it->second);
    rooms_.erase(it);
}

std::vector<Room*> InProcessRoomDirectory::ListOpen(const TextMap& criteria, size_t limit, size_t offset) {
    std::vector<Room*> open;
    for (auto& entry : rooms_) {
        // Not a structured binding: clang 14 can't capture one in the lambda below.
        const std::unique_ptr<Room>& room = entry.second;
        if (!room->Visible() || room->GetState() != Room::State::Waiting) continue;
        bool matches = std::all_of(criteria.begin(), criteria.end(), [&](const auto& criterion) {
            auto it = room->RoomData().find(criterion.first);
            return it != room->RoomData().end() && it->second == criterion.second;
        });
        if (matches) open.push_back(room.get());
    }
    // The map runs in id order, so creation order has to be restored before the page is cut.
    std::sort(open.begin(), open.end(), [](Room* a, Room* b) { return a->Order() < b->Order(); });
    // Checked before the iterator is moved, which must not pass the end. Five rooms with offset 3
    // and limit 10 leave two.
    if (offset >= open.size()) return {};
    open.erase(open.begin(), open.begin() + long(offset));
    if (open.size() > limit) open.resize(limit);
    return open;
}

std::map<std::string, uint64_t> InProcessRoomDirectory::CountByState() const {
    std::map<std::string, uint64_t> counts;
    for (const auto& [id, room] : rooms_) ++counts[Room::StateName(room->GetState())];
    return counts;
}

std::vector<Room*> InProcessRoomDirectory::All() {
    std::vector<Room*> all;
    for (auto& [id, room] : rooms_) all.push_back(room.get());
    return all;
}

}  // namespace Morvane::server
