#pragma once
// A simple effect object: a burst of coloured particles flying out of its centre and fading.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/rect_transform.h"
#include "platform/ui/color.h"

namespace engine {

class ParticleBurst : public Component {
public:
    int count = 24;
    float lifetime = 1.0f;
    float speed = 220;  // canvas units per second
    float size = 10;
    std::vector<Color32> palette{{255, 215, 64, 255}, {255, 255, 255, 255}};
    bool playOnEnable = true;

    void Play();
    struct Particle {
        Vec2 pos, vel;
        Color32 color;
        float age = 0;
    };
    const std::vector<Particle>& particles() const { return particles_; }
    bool playing() const { return !particles_.empty(); }

protected:
    void OnEnable() override;
    void Update() override;

private:
    std::vector<Particle> particles_;
};

}  // namespace engine
