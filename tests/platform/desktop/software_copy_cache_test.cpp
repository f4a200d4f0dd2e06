// Pictures prepared for the software renderer: shrunk by averaging (not sampled, which would alias)
// and tinted as SDL's colour modulation would.
#ifdef VELMORA_HAS_DESKTOP
#include "platform/desktop/software_copy_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace engine;

namespace {

class SoftwareCopyCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    // Draws `texture` at the top left, 1:1, over black, and reads the first pixel back.
    SDL_Color DrawnPixel(SDL_Texture* texture) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_Rect dst{0, 0, 1, 1};
        SDL_RenderCopy(renderer_, texture, nullptr, &dst);
        SDL_RenderPresent(renderer_);
        auto* p = static_cast<const uint8_t*>(surface_->pixels);
        return {p[0], p[1], p[2], p[3]};
    }

    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

TEST_F(SoftwareCopyCacheTest, ShrinksByAveragingAndTints) {
    // An 8x8 checkerboard of opaque black and white pixels.
    std::vector<uint8_t> rgba(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t v = (x + y) % 2 ? 255 : 0;
            uint8_t* p = &rgba[(y * 8 + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    SoftwareCopyCache cache(renderer_);
    SoftwareCopyCache::Source source{1, rgba.data(), 8, 8, 8 * 4};
    SDL_Rect whole{0, 0, 8, 8};

    SDL_Texture* grey = cache.Get(source, whole, 1, 1, {255, 255, 255, 255});
    ASSERT_NE(grey, nullptr);
    SDL_Color c = DrawnPixel(grey);
    EXPECT_NEAR(c.r, 127, 3) << "a shrunk checkerboard averages to grey";
    EXPECT_NEAR(c.g, 127, 3);

    SDL_Texture* red = cache.Get(source, whole, 1, 1, {255, 0, 0, 255});
    ASSERT_NE(red, nullptr);
    EXPECT_NE(red, grey) << "each tint is its own prepared copy";
    c = DrawnPixel(red);
    EXPECT_NEAR(c.r, 127, 3);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(cache.Get(source, whole, 1, 1, {255, 255, 255, 255}), grey) << "asked again, it is reused";
}

}  // namespace
#endif
