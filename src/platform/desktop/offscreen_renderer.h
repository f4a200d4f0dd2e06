#pragma once
// OffscreenRenderer: the desktop renderer drawing into a memory surface with SDL's software renderer,
// no window needed. Headless scripted runs save what a frame shows with it, and the frame benchmark
// measures the desktop's drawing cost with it.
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
    bool SavePng(const std::string& path, std::string* error = nullptr);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::string error_;
};

}  // namespace engine
