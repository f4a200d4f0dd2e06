#pragma once
// OffscreenRenderer: the desktop renderer drawing into a memory surface with SDL's software renderer,
// no window needed. Headless scripted runs save what a frame shows with it, and the frame benchmarks
// measure the desktop's drawing cost with it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/engine.h"

namespace engine {

class OffscreenRenderer {
public:
    OffscreenRenderer(int width, int height, std::string fontPath = "", std::string boldFontPath = "");
    ~OffscreenRenderer();
    OffscreenRenderer(const OffscreenRenderer&) = delete;
    OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

    // False, with the reason, when fonts or the surface could not be had.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Lays out and draws the engine's canvases as a window of this size would show them.
    void Render(Engine& engine);
    // The same by parts, as the window draws on SDL's software renderer: only where the frame differs
    // from the last one drawn this way. Returns how many pixels were drawn again (0: nothing changed).
    size_t RenderChanges(Engine& engine);
    // The surface's pixels, ARGB8888, rows top to bottom.
    const uint32_t* pixels() const;
    size_t pitch() const;
    bool SavePng(const std::string& path, std::string* error = nullptr);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string error_;
};

}  // namespace engine
