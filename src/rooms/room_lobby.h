#pragma once
// The screens a room's messages reach, above the rooms layer: the home screen's panels and the waiting
// room. Each registers itself on ServerCode while it exists.
#include <string>

namespace Morvane {

class HomePanels {
public:
    // Hides the create-or-join panel and shows the waiting room.
    virtual void ShowWaitingRoom() = 0;
    virtual void HideWaitingRoom() = 0;

protected:
    ~HomePanels() = default;
};

class WaitingRoom {
public:
    // Draws the tiles of `ServerCode::joinedPlayer` again.
    virtual void GeneratePlayer() = 0;
    virtual void RemovePlayer(const std::string& playerId) = 0;
    // This device became the room's creator: the start shows once two are in the room.
    virtual void CreatorChanged() = 0;

protected:
    ~WaitingRoom() = default;
};

}  // namespace Morvane
