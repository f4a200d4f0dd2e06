#pragma once
// DialogManager: the operations of the three small confirmation dialogs (rate the app, quit, watch
// a video for coins), for whichever dialog it sits on.
#include <string>

#include "profile/game_manager.h"

namespace Morvane {

class DialogManager : public GameManager {
public:
    static constexpr const char* kNoVideoMessage = "No video to serve, please try after few minutes";

    // Opens the app's store listing.
    void RateUs();
    // "Quit" ends the app; any other name leaves for that scene (leaving the room first from a game).
    void QuitYes(const std::string& sceneName);
    // A rewarded video; without one ready the player is told to try later.
    void WatchVideo();
};

}  // namespace Morvane
