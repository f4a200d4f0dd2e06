#include "rooms/server_code.h"

namespace Morvane {

ServerCode* ServerCode::Instance = nullptr;

// A second holder's ServerCode (a reloaded first scene) must not leave the run without one.
void ServerCode::Awake() {
    instanceSlot_.Claim(Instance, this);
}

void ServerCode::OnDestroy() {
    instanceSlot_.Release(Instance, this);
}

}  // namespace Morvane
