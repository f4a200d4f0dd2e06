#pragma once
// Pictures from outside (downloads, gallery files) are measured from their header before anything is
// decoded: a small file can claim a huge picture, and decoding it would take gigabytes and seconds.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/sprite.h"

namespace engine {

// No picture wider or taller than this is decoded (4096 × 4096 RGBA is 64 MB).
inline constexpr int kMaxPictureSide = 4096;
// No picture file larger than this is read.
inline constexpr size_t kMaxPictureFileBytes = size_t(32) << 20;

struct PictureSize {
    const char* format;  // "PNG", "JPEG", "GIF" or "BMP"
    int width;
    int height;
};

// The size a PNG, JPEG, GIF (its largest frame) or BMP says it has; nullopt for any other or a broken
// header, which is not decoded either.
std::optional<PictureSize> ReadPictureSize(std::string_view bytes);

// Why a picture of these bytes must not be decoded, or nullopt when it may be.
std::optional<std::string> RefusePicture(std::string_view bytes);

// Scales the texture down by area averaging so neither side exceeds `maxSide`, keeping its shape; a
// texture that fits already is left as it is. True when it changed.
bool ShrinkToFit(Texture& texture, int maxSide);

}  // namespace engine
