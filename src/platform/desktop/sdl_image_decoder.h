#pragma once
// SdlImageDecoder: picture files and encoded bytes (PNG, JPEG, ...) decoded by SDL_image into RGBA
// textures. Needs no SDL subsystem, so it can be installed before the window opens. Only regular files up
// to kMaxPictureFileBytes are read, and only pictures whose header gives a size within kMaxPictureSide
// are decoded (picture_size.h); anything else is logged and refused.
#include "platform/ui/sprite.h"

namespace engine {

class SdlImageDecoder : public ImageDecoder {
public:
    std::shared_ptr<Texture> LoadFile(const std::string& path) override;
    bool Decode(const std::string& bytes, Texture& into) override;
};

}  // namespace engine
