#pragma once
// Table: who sits at a table, before and during its rounds: the players in the order they came, who
// of them is still present, the stake, the room code and whether this side is the room's admin.
// A player who leaves keeps their place, marked absent, so a walk over the places by number (the
// rows of a game built one a frame) never skips the one after them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Morvane {

struct TablePlayer {
    std::string id;
    std::string name;
    std::string image;  // picture reference
    bool present = true;
};

class Table {
public:
    // The rooms we make hold this many; a room that announces more is not believed.
    static constexpr size_t kMaxPlayers = 45;

    int32_t stake = 0;
    std::string roomCode;
    bool admin = false;

    enum class JoinResult { Joined, AlreadyIn, Full };
    // A player comes (again: one who left and comes back is present at their old place).
    JoinResult Join(const std::string& id, const std::string& name, const std::string& image);
    // False when the id never sat here or already left.
    bool Leave(const std::string& id);
    // The place of the id, or -1.
    int Find(const std::string& id) const;
    bool Present(const std::string& id) const;
    size_t PresentCount() const;
    const std::vector<TablePlayer>& players() const { return players_; }
    // Everyone gone: a new table (the stake, code and admin flag go too).
    void Clear();

private:
    std::vector<TablePlayer> players_;
};

}  // namespace Morvane
