#pragma once
// SdlImageDecoder: picture files and encoded bytes (PNG, JPEG, ...) decoded by SDL_image into RGBA
// textures. Needs no SDL subsystem, so it can be installed before the window opens.
#include "platform/ui/sprite.h"

namespace engine {

class SdlImageDecoder : public ImageDecoder {
public:
    std::shared_ptr<Texture> LoadFile(const std::string& path) override;
    bool Decode(const std::string& bytes, Texture& into) override;
};

}  // namespace engine
