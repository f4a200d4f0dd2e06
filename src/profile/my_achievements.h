#pragma once
// The achievements panel: one row per achievement with its progress, and a claim button on the ones
// that are ready. The rows are rebuilt from the profile each time the panel is shown.
#include <cstdint>
#include <string>

#include "profile/dialog_kit.h"
#include "profile/game_manager.h"

namespace Morvane {

class MyAchievements : public GameManager {
public:
    GameObject* content = nullptr;      // holds the rows
    GameObject* rowTemplate = nullptr;  // "Description", "Progress/OutOf", "Progress/FillAmount",
                                        // "ClaimNow" (hidden) and "ClaimIdle" (shown); hidden itself

    // Builds one row per record, 0.1 s apart, after a 0.2 s pause (no Facebook row on an iPhone).
    Task GenerateAchievements();
    // Pays a reward: the ledger entry, then the coins.
    void GiveWinAmount(int32_t winAmount);
    // Marks the record `id` claimed.
    void CheckForAchievement(const std::string& id);

    // The claim of the row `row` (its "ClaimNow" pressed).
    void Claim(GameObject* row);

protected:
    void OnEnable() override { StartCoroutine(GenerateAchievements()); }
    void OnDisable() override;
};

// The `achievement` panel on `canvas`, hidden; its rows are named by the records' ids.
dialog::PanelOf<MyAchievements> BuildAchievements(GameObject* canvas);

// A progress number as the panel writes it: the shortest form that reads back the same (0, 7, 0.5).
std::string ProgressNumber(float value);

}  // namespace Morvane
