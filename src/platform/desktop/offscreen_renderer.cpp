/*
 * Draws engine frames into a surface in memory, whose pixels can then be read or saved as a PNG.
 * The constructor starts the font library, then opens fonts, surface and renderer, and stops at
 * the first failure with the reason in error_. Later members of State are then still null, which
 * is why drawing and saving check ok() first. Both drawing methods write the surface's size into
 * the engine's input before building the draw list, and share one DrawListRenderer.
 */
#include "platform/desktop/offscreen_renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include "platform/desktop/desktop_runner.h"
#include "platform/desktop/draw_list_renderer.h"
#include "platform/desktop/font_cache.h"
#include "platform/desktop/ttf_measurer.h"
#include "platform/ui/draw_list.h"

namespace engine {

struct OffscreenRenderer::State {
    int width, height;
    bool ttf = false;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<FontCache> fonts;
    std::unique_ptr<TtfMeasurer> measurer;
    std::unique_ptr<DrawListRenderer> drawer;
    // Users go before what they use: the drawer was given the renderer and the fonts, the measurer
    // the fonts, and fonts must be closed before TTF_Quit. The flag keeps TTF_Quit paired with a
    // TTF_Init that succeeded.
    ~State() {
        drawer.reset();
        measurer.reset();
        fonts.reset();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
        if (ttf) TTF_Quit();
    }
};

OffscreenRenderer::OffscreenRenderer(int width, int height, std::string fontPath, std::string boldFontPath)
    : state_(std::make_unique<State>()) {
    DesktopOptions defaults;
    state_->width = width;
    state_->height = height;
    if (TTF_Init() != 0) {
        error_ = std::string("the font library could not start: ") + TTF_GetError();
        return;
    }
    state_->ttf = true;
    state_->fonts = std::make_unique<FontCache>(fontPath.empty() ? defaults.fontPath : fontPath,
                                                boldFontPath.empty() ? defaults.boldFontPath : boldFontPath);
    if (std::string why; !state_->fonts->Open(&why)) {
        error_ =
            "the font DejaVu Sans is missing (" + why + "); install the Debian package fonts-dejavu-core";
        return;
    }
    // The format of a typical window surface, which SDL's software blitter handles fastest.
    state_->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    // A missing surface leaves the renderer null too, so the one check below covers both failures.
    if (state_->surface) state_->renderer = SDL_CreateSoftwareRenderer(state_->surface);
    if (!state_->renderer) {
        error_ = std::string("no software renderer: ") + SDL_GetError();
        return;
    }
    state_->measurer = std::make_unique<TtfMeasurer>(*state_->fonts);
    state_->drawer = std::make_unique<DrawListRenderer>(state_->renderer, *state_->fonts);
}

// Defined here, where State is complete: unique_ptr can't delete an incomplete type.
OffscreenRenderer::~OffscreenRenderer() = default;

void OffscreenRenderer::Render(Engine& engine) {
    if (!ok()) return;
    engine.input.screenWidth = state_->width;
    engine.input.screenHeight = state_->height;
    state_->drawer->DrawFrame(BuildDrawList(engine, state_->measurer.get()), state_->width, state_->height);
    // SDL may batch drawing commands, so without the flush pixels() could lack the last ones.
    SDL_RenderFlush(state_->renderer);
}

size_t OffscreenRenderer::RenderChanges(Engine& engine) {
    if (!ok()) return 0;
    engine.input.screenWidth = state_->width;
    engine.input.screenHeight = state_->height;
    size_t drawn = 0;
    for (const SDL_Rect& area : state_->drawer->DrawChanges(BuildDrawList(engine, state_->measurer.get()),
                                                            state_->width, state_->height))
        drawn += size_t(area.w) * size_t(area.h);
    SDL_RenderFlush(state_->renderer);
    return drawn;
}

const uint32_t* OffscreenRenderer::pixels() const {
    return state_->surface ? static_cast<const uint32_t*>(state_->surface->pixels) : nullptr;
}

// In bytes, while pixels() points at 32-bit values: row y starts y * pitch() / 4 values in.
size_t OffscreenRenderer::pitch() const {
    return state_->surface ? size_t(state_->surface->pitch) : 0;
}

bool OffscreenRenderer::SavePng(const std::string& path, std::string* error) {
    if (!ok()) {
        if (error) *error = error_;
        return false;
    }
    if (IMG_SavePNG(state_->surface, path.c_str()) != 0) {
        if (error) *error = std::string("can't save ") + path + ": " + IMG_GetError();
        return false;
    }
    return true;
}

}  // namespace engine
