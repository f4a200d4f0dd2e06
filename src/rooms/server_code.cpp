#include "rooms/server_code.h"

namespace Morvane {

ServerCode* ServerCode::Instance = nullptr;

void ServerCode::Awake() {
    Instance = this;
}

void ServerCode::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

}  // namespace Morvane
