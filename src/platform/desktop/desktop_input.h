#pragma once
// DesktopInput: turns SDL events into the engine's input state before each frame. Mouse and the first
// finger down act as the one pointer, in renderer pixels with y up; text typing, Backspace, Enter
// and Ctrl+V paste feed text fields; Escape and the Android back key are the back key, once a press;
// Space and the digits are bound keys, once a press.
#include <SDL.h>

#include "platform/core/input.h"

namespace engine {

class DesktopInput {
public:
    // The window's size in its own units and the renderer's output in pixels differ on high-density
    // screens; pointer positions are scaled from the first to the second.
    void SetSizes(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight);

    // Applies one event to `input`; returns false when it asks the app to quit.
    bool Handle(const SDL_Event& event, Input& input);

private:
    Vec2 FromWindow(float x, float y) const;
    Vec2 FromTouch(float x, float y) const;
    void Pointer(Input& input, PointerPhase phase, Vec2 at);

    int windowWidth_ = 1, windowHeight_ = 1;
    int pixelWidth_ = 1, pixelHeight_ = 1;
    bool fingerDown_ = false;
    SDL_FingerID finger_ = 0;
};

}  // namespace engine
