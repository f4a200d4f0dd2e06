/*
 * Pulses the device's vibrator after reading the current profile's setting at each call; without a
 * profile or a vibrator service nothing happens.
 */
#include "profile/vibration.h"

#include "platform/core/engine.h"
#include "platform/services/vibrator.h"
#include "profile/player_info.h"

namespace Morvane {

void Vibration::VibratePop() {
    PlayerInfo* profile = PlayerInfo::Instance;
    if (!profile || profile->vibration() == 0) return;
    if (auto* vibrator = profile->gameObject()->engine().GetService<engine::Vibrator>())
        vibrator->Vibrate(75);
}

}  // namespace Morvane
