#pragma once
// Where a playing room's game is written so that another node can carry it on: the snapshot when the game
// starts and every kept message after it. A room with a journal delivers each kept message only once the
// journal says it is stored (Room::Durable), so no player ever holds a message the journal lost.
#include <cstddef>
#include <string>

namespace Morvane::server {

class Room;

class RoomJournal {
public:
    virtual ~RoomJournal() = default;
    // The game started; written before its first kept message (Room::Snapshot holds it).
    virtual void Started(Room& room) = 0;
    // Kept message `index` of the room's stream (its encoded text); answered by Durable(index + 1).
    virtual void Kept(Room& room, size_t index, const std::string& text) = 0;
};

}  // namespace Morvane::server
