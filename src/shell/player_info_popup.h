#pragma once
// The profile popup: the player's coins, picture, name and game statistics; renaming, one of the ten
// built-in avatars, or a picture from the gallery. Every change is stored at once and copied to the
// home screen's header.
#include <string>

#include "platform/ui/input_field.h"
#include "profile/dialog_kit.h"
#include "profile/game_manager.h"

namespace Morvane {

class PlayerInfoPopup : public GameManager {
public:
    Image* playerImage = nullptr;
    Text* playerName = nullptr;
    Text* playerCoins = nullptr;
    engine::InputField* editName = nullptr;
    Text* totalPlayed = nullptr;
    Text* totalWin = nullptr;
    Text* totalLose = nullptr;
    Text* winStreak = nullptr;  // the win rate in per cent

    // Takes the name typed into `editName`.
    void Done();
    // Chooses built-in avatar `index` (0 to 9).
    void ChangeProfile(int index);
    // Chooses a picture from the gallery.
    void PickImage();
    // Fills the popup from the profile and the header; runs 0.3 s after each showing.
    void SetPlayerInfo();

    // The win-rate label's text for these counts ("33.33%"); empty when no game was played.
    static std::string WinRate(int32_t played, int32_t won);

protected:
    void OnEnable() override;

private:
    void ShowPicture(const engine::SpriteRef& picture);
};

// The `playerProfile` panel on `canvas`, hidden: "Done", "ChangeProfile0".."ChangeProfile9" and
// "PickImage" in its box.
dialog::PanelOf<PlayerInfoPopup> BuildPlayerProfile(GameObject* canvas);

}  // namespace Morvane
