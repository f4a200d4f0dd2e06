/*
 * Play fills the list with particles leaving one point in random directions; Update moves and ages
 * them, and lets the component go idle once none are left.
 */
#include "platform/ui/particle_burst.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/engine.h"
#include "platform/core/random.h"

namespace engine {

void ParticleBurst::Play() {
    // Playing again replaces a burst still in flight.
    particles_.clear();
    for (int i = 0; i < count; ++i) {
        float angle = Random::Value() * 2 * std::numbers::pi_v<float>;
        // Mixed speeds make a filled disc instead of a thin ring.
        float v = speed * (0.4f + 0.6f * Random::Value());
        Particle p;
        p.vel = {std::cos(angle) * v, std::sin(angle) * v};
        // The index is capped at the last entry in case the product rounds up to the palette's
        // size.
        if (!palette.empty())
            p.color = palette[std::min(palette.size() - 1, size_t(Random::Value() * float(palette.size())))];
        particles_.push_back(p);
    }
    SetUpdateIdle(particles_.empty());
}

void ParticleBurst::OnEnable() {
    if (playOnEnable) {
        Play();
    } else {
        // Without playOnEnable, particles left from before carry on.
        SetUpdateIdle(particles_.empty());
    }
}

void ParticleBurst::Update() {
    float dt = float(gameObject()->engine().deltaTime);
    for (auto& p : particles_) {
        p.age += dt;
        p.pos = p.pos + p.vel * dt;
    }
    std::erase_if(particles_, [this](const Particle& p) { return p.age >= lifetime; });
    SetUpdateIdle(particles_.empty());
}

}  // namespace engine
