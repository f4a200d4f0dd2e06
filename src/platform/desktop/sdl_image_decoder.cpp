/*
 * Turns encoded pictures into RGBA textures. LoadFile reads the bytes and passes them to Decode,
 * which checks their size and header before SDL_image decodes them, and TakeSurface copies the
 * result into the texture. Each failure ends in null or false, and the target texture is written
 * only once decoding and conversion have succeeded.
 */
#include "platform/desktop/sdl_image_decoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/core/bounded_file.h"
#include "platform/core/log.h"
#include "platform/ui/picture_size.h"

namespace engine {
namespace {

// Converts (and frees) a decoded surface into `into`, rows top to bottom, 4 bytes a pixel.
bool TakeSurface(SDL_Surface* decoded, Texture& into) {
    if (!decoded) return false;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    if (!rgba) return false;
    into.width = rgba->w;
    into.height = rgba->h;
    into.rgba.resize(size_t(rgba->w) * size_t(rgba->h) * 4);
    // The surface's pitch may exceed the bytes a row needs, so rows are copied one by one and
    // packed: at width 3 each takes 12 bytes, whatever the pitch.
    const size_t row = size_t(rgba->w) * 4;
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(into.rgba.data() + row * size_t(y),
                    static_cast<const uint8_t*>(rgba->pixels) + rgba->pitch * y, row);
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    // Caches that compare versions see from this that the pixels are new.
    ++into.version;
    return true;
}

}  // namespace

std::shared_ptr<Texture> SdlImageDecoder::LoadFile(const std::string& path) {
    FileReadError error;
    std::optional<std::string> bytes = ReadRegularFile(path, kMaxPictureFileBytes, &error);
    if (!bytes) {
        Log::Warning("Picture could not be read: " + path + " (" + error.why + ")");
        return nullptr;
    }
    auto texture = std::make_shared<Texture>();
    if (!Decode(*bytes, *texture)) return nullptr;
    return texture;
}

bool SdlImageDecoder::Decode(const std::string& bytes, Texture& into) {
    if (bytes.empty() || bytes.size() > kMaxPictureFileBytes) {
        Log::Warning("Picture bytes refused: " + std::to_string(bytes.size()) + " bytes");
        return false;
    }
    if (std::optional<std::string> why = RefusePicture(bytes)) {
        Log::Warning("Picture refused: " + *why);
        return false;
    }
    // The stream reads `bytes` in place without a copy; decoding ends before this call returns, so
    // the reference lasts long enough.
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    if (!stream) return false;
    // IMG_Load_RW closes the stream itself (freesrc = 1).
    if (!TakeSurface(IMG_Load_RW(stream, 1), into)) {
        Log::Warning(std::string("Picture bytes could not be decoded: ") + IMG_GetError());
        return false;
    }
    return true;
}

}  // namespace engine
