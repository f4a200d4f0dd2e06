#pragma once
// RotationScript: turns its object about the axis normal to the screen at a steady speed, whatever
// the frame rate (spinners, shine behind prizes).
#include "platform/core/component.h"

namespace Morvane {

class RotationScript : public engine::Component {
public:
    float speed = 30;  // degrees per second

protected:
    void Update() override;
};

}  // namespace Morvane
