#pragma once
// Input state of the current frame, filled by the runner before each Step.
#include <string>
#include <vector>

#include "platform/core/rect_transform.h"

namespace engine {

enum class PointerPhase { Down, Move, Up };

// The keys a game can bind besides the back key and typing (the top row and keypad digits are one).
enum class Key { Space, Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9 };

struct PointerEvent {
    PointerPhase phase;
    Vec2 position;  // screen pixels, y up from the lower left corner
};

struct Input {
    // The back key (Escape on desktops, the Android back key): true only in the frame of the press.
    bool backDown = false;
    bool GetBackKeyDown() const { return backDown; }
    // Keys pressed this frame, in order; a held key counts once.
    std::vector<Key> keysDown;
    bool GetKeyDown(Key key) const {
        for (Key k : keysDown)
            if (k == key) return true;
        return false;
    }

    std::vector<PointerEvent> pointerEvents;  // this frame's, in order
    Vec2 pointerPosition;
    bool pointerHeld = false;
    float wheelDelta = 0;  // scroll lines this frame, positive up

    std::string typedText;  // text typed this frame (UTF-8)
    int backspaces = 0;
    bool submit = false;  // Enter

    // Display size in pixels, how many of them make one point (a CSS pixel in a browser, more than 1
    // on high-density screens), and the never-sleep setting.
    int screenWidth = 1280;
    int screenHeight = 720;
    float pixelRatio = 1;
    bool neverSleep = false;

    // Clears the per-frame parts after a frame ran.
    void EndFrame() {
        backDown = false;
        keysDown.clear();
        pointerEvents.clear();
        wheelDelta = 0;
        typedText.clear();
        backspaces = 0;
        submit = false;
    }
};

}  // namespace engine
