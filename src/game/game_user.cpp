/*
 * Setters keep the value first, then show it on the row; an unwired widget is skipped but the
 * value stays readable.
 */
#include "game/game_user.h"

#include "platform/core/game_object.h"

namespace Morvane {

void GameUser::playerId(const std::string& value) {
    _playerId = value;
    gameObject()->SetName(value);
}

void GameUser::playerName(const std::string& value) {
    _playerName = value;
    if (PlayerName) PlayerName->SetText(value);
}

void GameUser::playerImage(const std::string& value) {
    _playerImage = value;
    if (PlayerImage) StartCoroutine(LoadPeerImage(value, PlayerImage));
}

void GameUser::claim(int32_t value) {
    _claim = value;
    if (Claim) Claim->SetText("Claim : " + std::to_string(value));
}

// The copied pointers still refer to the template's widgets; unmapped, setting a copy would write
// into the template.
void GameUser::OnCloned(const engine::CloneMap& map) {
    PlayerImage = map.MapComponent(PlayerImage);
    PlayerName = map.MapComponent(PlayerName);
    Claim = map.MapComponent(Claim);
}

}  // namespace Morvane
