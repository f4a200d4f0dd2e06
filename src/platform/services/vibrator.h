#pragma once
// The device's vibrator. Desktops have none: the desktop build logs the request; tests record it.
#include <vector>

namespace engine {

class Vibrator {
public:
    virtual ~Vibrator() = default;
    virtual void Vibrate(int milliseconds) = 0;
};

class RecordingVibrator : public Vibrator {
public:
    void Vibrate(int milliseconds) override { calls.push_back(milliseconds); }
    std::vector<int> calls;
};

}  // namespace engine
