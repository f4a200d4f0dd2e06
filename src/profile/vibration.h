#pragma once
// The short vibration of claims, results and the settings switches, subject to the profile's setting.

namespace Morvane {

class Vibration {
public:
    // 75 ms through the device's vibrator when the profile's `vibration` is not 0.
    static void VibratePop();
};

}  // namespace Morvane
