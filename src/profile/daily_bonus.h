#pragma once
// The daily bonus panel: five packages, day n paying n × 1000 coins, one a day; a missed day starts
// the cycle again and the fifth claim completes the cycle for good.
#include <cstdint>
#include <string>
#include <vector>

#include "profile/dialog_kit.h"
#include "profile/game_manager.h"

namespace Morvane {

class DailyBonus : public GameManager {
public:
    // Index k is the package of day k + 1; each has the child markers "Disable" and "Today".
    std::vector<GameObject*> packages;
    // Index k is the coin effect of package k's claim.
    std::vector<GameObject*> coinExplosion;
    Text* message = nullptr;
    // The stored keys: the first and the latest claim of the running cycle, and the mark of a bonus whose
    // fifth day was claimed.
    static constexpr const char* FIRST_CLAIM = "DailyBonus";
    static constexpr const char* LAST_CLAIM = "LastTimeOfDB";
    static constexpr const char* FINISHED = "FinishedDailyBonus";

    // Computes what the panel offers from the stored claim times; runs each time it is shown.
    void CheckDailyBonus();
    // Claims the package of `day` (1 to 5).
    void OnClick(int day);
    // Pulses the packages from index `startVal` on, one after another.
    Task PackageAnimation(int startVal);
    // Hides coin effect `index` two seconds after its claim.
    Task DisableCoinExplosion(int index);
    // The completion step of the achievement `id`.
    void CheckForAchievement(const std::string& id);

    // The press of package k's control: only the package offered today takes it.
    void PressPackage(int k);

protected:
    void OnEnable() override;

private:
    void Marker(int k, const char* name, bool shown);
    void ResetCycle();
};

// The `dailyBonus` panel on `canvas`, hidden, with its packages "OnClick1".."OnClick5".
dialog::PanelOf<DailyBonus> BuildDailyBonus(GameObject* canvas);

}  // namespace Morvane
