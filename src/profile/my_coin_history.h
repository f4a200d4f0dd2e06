#pragma once
// The coin history panel: the ledger's last ten movements, one row each, oldest first. It only reads
// the ledger, and rebuilds its rows each time it is shown.
#include "platform/core/component.h"
#include "profile/dialog_kit.h"
#include "profile/game_manager.h"

namespace Morvane {

class MyCoinHistory : public engine::Component {
public:
    GameObject* content = nullptr;      // holds the rows
    GameObject* rowTemplate = nullptr;  // labels "Date", "Action", "Coins" and "Type"; hidden
    Text* message = nullptr;            // the empty-ledger line

    // Builds one row per ledger entry, 0.1 s apart, after a 0.2 s pause.
    Task GenerateCoinHistory();

protected:
    void OnEnable() override { StartCoroutine(GenerateCoinHistory()); }
    void OnDisable() override;
};

// The `coinHistory` panel on `canvas`, hidden; its rows are "Entry1" (the oldest) to "Entry10".
dialog::PanelOf<MyCoinHistory> BuildCoinHistory(GameObject* canvas);

}  // namespace Morvane
