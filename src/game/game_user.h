#pragma once
// GameUser: one player row of the game screen: id, name, picture and the number of kinds the player
// closed first. Setting a property also shows it in the row.
#include <cstdint>
#include <string>

#include "profile/game_manager.h"

namespace Morvane {

class GameUser : public GameManager {
public:
    // Set in the row template.
    Image* PlayerImage = nullptr;
    Text* PlayerName = nullptr;
    Text* Claim = nullptr;

    // Also names the row object after the id, so a row can be found by its player.
    const std::string& playerId() const { return _playerId; }
    void playerId(const std::string& value);
    const std::string& playerName() const { return _playerName; }
    void playerName(const std::string& value);
    // Also starts loading the picture into `PlayerImage`.
    const std::string& playerImage() const { return _playerImage; }
    void playerImage(const std::string& value);
    // Also writes "Claim : " and the number into `Claim`.
    int32_t claim() const { return _claim; }
    void claim(int32_t value);

protected:
    void OnCloned(const engine::CloneMap& map) override;

private:
    std::string _playerId;
    std::string _playerName;
    std::string _playerImage;
    int32_t _claim = 0;
};

}  // namespace Morvane
