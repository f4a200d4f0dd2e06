#pragma once
// TableState: the table state as the screens' base reaches it. The table state lives in the rooms
// layer above; every screen still leaves a game through GameManager::DisconnectPlayer, so the base
// declares what it needs here and the holder of the table state implements it.
namespace Morvane {

class TableState {
public:
    // The holder of the run's table state, or null while there is none.
    static TableState* Current;

    // Leaves the room (when one is connected) and empties the table state.
    virtual void LeaveTable() = 0;

protected:
    ~TableState() = default;
};

}  // namespace Morvane
