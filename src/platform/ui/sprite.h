#pragma once
// Pictures: a Texture is an RGBA pixel buffer (made at run time or decoded from a file); a Sprite
// names a texture, as images show it. Runners upload textures when first drawn and again whenever
// `version` changes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct Texture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
    uint64_t version = 0;       // bump after changing pixels
    bool mipmaps = false;
    static std::shared_ptr<Texture> Create(int w, int h);
};

struct Sprite {
    std::string name;
    std::shared_ptr<Texture> texture;
    float pivotX = 0.5f, pivotY = 0.5f;
    float pixelsPerUnit = 100;
    // A picture decoded from a file or painted by code is made when first drawn (runs that never
    // draw skip the work): until then `texture` is empty and this makes it.
    std::function<std::shared_ptr<Texture>()> decode;
    // Decodes the picture now if it still waits for its first draw.
    void Decode();
};
using SpriteRef = std::shared_ptr<Sprite>;

// Decodes picture files into textures. The desktop runner installs an SDL_image decoder; headless
// runs get the same decoder when available or a recording fake in tests.
class ImageDecoder {
public:
    virtual ~ImageDecoder() = default;
    // A texture from a file on disk, or null when it can't be read.
    virtual std::shared_ptr<Texture> LoadFile(const std::string& path) = 0;
    // Decodes encoded bytes (PNG, JPEG) into `into`, resizing it to the picture. False on failure.
    virtual bool Decode(const std::string& bytes, Texture& into) = 0;
};

}  // namespace engine
