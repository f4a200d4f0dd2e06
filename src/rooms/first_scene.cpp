/*
 * Builds the run's persistent object, adding the room and table state component before the object
 * is switched active.
 */
#include "rooms/first_scene.h"

#include "platform/core/game_object.h"
#include "profile/persistent_holder.h"
#include "rooms/server_code.h"

namespace Morvane {

void BuildPersistentHolder(engine::Engine& engine) {
    engine::GameObject* holder = CreatePersistentHolder(engine);
    holder->AddComponent<ServerCode>();
    holder->SetActive(true);
}

}  // namespace Morvane
