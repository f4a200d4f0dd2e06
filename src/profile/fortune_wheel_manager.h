#pragma once
// The fortune wheel panel: one free spin a day. A press picks a sector by weighted chance, the wheel
// turns for four seconds with a smooth start and stop, lands on that sector and pays its coins; then
// the wheel stays locked for 24 hours, counting down on the panel.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "profile/dialog_kit.h"
#include "profile/game_manager.h"

namespace Morvane {

// One sector of the wheel, as the panel's builder sets it up.
struct FortuneWheelSector {
    GameObject* ValueTextObject = nullptr;  // where the value is written on the wheel; none: no text
    std::string RewardValue = "100";
    int32_t Probability = 100;                  // weight in the pick
    engine::Button::ClickEvent RewardCallback;  // raised when the wheel stops on this sector
};

class FortuneWheelManager : public GameManager {
public:
    GameObject* Circle = nullptr;         // the wheel that turns
    GameObject* EarnCoinPanel = nullptr;  // the reward panel; its child "Coins" is a label
    engine::Button* Spin = nullptr;
    Text* time = nullptr;                // countdown or ready text
    std::vector<GameObject*> explosion;  // two effects shown with a reward
    bool _isStarted = false;
    std::vector<FortuneWheelSector> Sectors;
    float _finalAngle = 0;
    float _startAngle = 0;
    float _currentLerpRotationTime = 0;
    static constexpr const char* LAST_TURN_TIME = "LastTurnTime";
    // The sector picked for the current spin (an index into Sectors).
    int _finalSector = 0;

    void TurnWheelButtonClick() { TurnWheel(false); }
    void TurnWheelForFree() { TurnWheel(false); }
    // Picks the sector and starts the turn; `isFree` changes nothing.
    void TurnWheel(bool isFree);
    // Pays the coins of the sector the wheel stopped on and locks the wheel for a day.
    void RewardCoins(int32_t awardCoins);
    // Updates the lock and the countdown; repeated every second until the wheel is ready.
    void CheckSpinTime();
    // Pays the reward of a spin that was stopped before it landed (the app closed, the scene left);
    // the lock stays as the spin stored it. Run when the home screen starts.
    static void PayInterruptedSpin(engine::Engine& engine);

    // Where sector j sits: the clockwise turn, in degrees, that brings it under the pointer.
    float SectorAngle(int j) const;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    // Advances the turn; idle between spins.
    void Update() override;

private:
    void StartCountdown();
};

// The `dailySpin` panel on `canvas`, hidden: the drawn wheel with the sectors below, the pointer at
// the top, the spin button "TurnWheelButtonClick", the countdown and the reward panel.
dialog::PanelOf<FortuneWheelManager> BuildFortuneWheel(GameObject* canvas);

// The wheel's sectors in wheel order: the coins each pays and its weight in the pick.
struct WheelSectorSpec {
    int32_t coins;
    int32_t weight;
};
const std::vector<WheelSectorSpec>& WheelSectors();

}  // namespace Morvane
