#include "platform/ui/sprite.h"

#include <algorithm>

namespace engine {

std::shared_ptr<Texture> Texture::Create(int w, int h) {
    auto t = std::make_shared<Texture>();
    t->width = std::max(0, w);
    t->height = std::max(0, h);
    t->rgba.assign(size_t(t->width) * size_t(t->height) * 4, 0);
    return t;
}

void Sprite::Decode() {
    if (!decode) return;
    // Cleared first: a decode runs once, whatever it gives.
    auto make = std::move(decode);
    decode = nullptr;
    texture = make();
}

}  // namespace engine
