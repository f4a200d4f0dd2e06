#pragma once
// RoomInvitation: a party room a link named (the web page's /play/#room=CODE). Once the home screen is
// up and the device signed in to the room server, the lobby joins it as a player would: the lobby
// opened, PARTY WITH FRIENDS, the code in its field, JOIN. A failed join leaves the player there, with
// the lobby's own message.
#include <string>

#include "platform/core/component.h"

namespace Morvane {

class RoomInvitation : public engine::Component {
public:
    // The room to join; empty: none. Taken (and emptied) by the first home screen that joins it.
    static std::string pending;
    // The code of a "#room=CODE" page address (its fragment, '#' included), or empty when it names none
    // or a code no room can have.
    static std::string CodeInFragment(const std::string& fragment);

protected:
    void Update() override;
};

}  // namespace Morvane
