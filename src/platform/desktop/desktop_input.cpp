/*
 * Translates SDL events one at a time into the fields of an Input that the caller owns. Handle
 * filters each event, converts its position with FromWindow for the mouse or FromTouch for a
 * finger, and passes it to Pointer, which both kinds share. The conversions use the sizes last
 * given to SetSizes, so those must be current before events are handled. Between calls only the
 * sizes and the finger being followed are kept here.
 */
#include "platform/desktop/desktop_input.h"

#include <algorithm>

namespace engine {

// Sizes are raised to at least 1 because FromWindow divides by the window's.
void DesktopInput::SetSizes(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight) {
    windowWidth_ = std::max(1, windowWidth);
    windowHeight_ = std::max(1, windowHeight);
    pixelWidth_ = std::max(1, pixelWidth);
    pixelHeight_ = std::max(1, pixelHeight);
}

// With an 800x600 window and 1600x1200 pixels, (100, 50) scales to (200, 100), then flips to (200,
// 1100).
Vec2 DesktopInput::FromWindow(float x, float y) const {
    float px = x * float(pixelWidth_) / float(windowWidth_);
    float py = y * float(pixelHeight_) / float(windowHeight_);
    return {px, float(pixelHeight_) - py};
}

// SDL gives touches as fractions of the window, so only the pixel size matters: (0.5, 0.25) at
// 1600x1200 becomes (800, 900).
Vec2 DesktopInput::FromTouch(float x, float y) const {
    return {x * float(pixelWidth_), float(pixelHeight_) - y * float(pixelHeight_)};
}

// The event list keeps a press and release that arrive together, while pointerHeld shows only the
// last state.
void DesktopInput::Pointer(Input& input, PointerPhase phase, Vec2 at) {
    input.pointerEvents.push_back({phase, at});
    input.pointerPosition = at;
    if (phase == PointerPhase::Down) input.pointerHeld = true;
    if (phase == PointerPhase::Up) input.pointerHeld = false;
}

bool DesktopInput::Handle(const SDL_Event& event, Input& input) {
    switch (event.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            return false;

        // SDL also reports touches as mouse events (and could report the mouse as touches): those
        // copies are dropped so a tap is one press.
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT)
                Pointer(input, PointerPhase::Down, FromWindow(float(event.button.x), float(event.button.y)));
            break;
        case SDL_MOUSEBUTTONUP:
            // A release counts only while the pointer is held, so one whose press never came
            // through here adds no Up.
            if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT &&
                input.pointerHeld)
                Pointer(input, PointerPhase::Up, FromWindow(float(event.button.x), float(event.button.y)));
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which != SDL_TOUCH_MOUSEID)
                Pointer(input, PointerPhase::Move, FromWindow(float(event.motion.x), float(event.motion.y)));
            break;
        case SDL_MOUSEWHEEL:
            // Several wheel events add up; a flipped wheel reports the opposite sign, which is
            // turned back here.
            if (event.wheel.which != SDL_TOUCH_MOUSEID)
                input.wheelDelta +=
                    event.wheel.preciseY * (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f);
            break;

        // Only the first finger down drives the pointer; others are ignored until it lifts.
        case SDL_FINGERDOWN:
            if (event.tfinger.touchId == SDL_MOUSE_TOUCHID || fingerDown_) break;
            fingerDown_ = true;
            finger_ = event.tfinger.fingerId;
            Pointer(input, PointerPhase::Down, FromTouch(event.tfinger.x, event.tfinger.y));
            break;
        case SDL_FINGERMOTION:
            if (fingerDown_ && event.tfinger.fingerId == finger_)
                Pointer(input, PointerPhase::Move, FromTouch(event.tfinger.x, event.tfinger.y));
            break;
        case SDL_FINGERUP:
            // Lifting any other finger changes nothing. Once this one lifts, a finger still
            // resting stays ignored, since only a new touch sets finger_.
            if (fingerDown_ && event.tfinger.fingerId == finger_) {
                fingerDown_ = false;
                Pointer(input, PointerPhase::Up, FromTouch(event.tfinger.x, event.tfinger.y));
            }
            break;

        case SDL_TEXTINPUT:
            input.typedText += event.text.text;
            break;
        case SDL_KEYDOWN: {
            const SDL_Keycode key = event.key.keysym.sym;
            const bool repeat = event.key.repeat != 0;
            // Tested before the repeat check, which drops held-down repeats of every other key.
            if (key == SDLK_BACKSPACE) {
                ++input.backspaces;  // held down, it keeps deleting
            } else if (repeat) {
                break;
            } else if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) {
                input.backDown = true;
            } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                input.submit = true;
            } else if (key == SDLK_SPACE) {
                input.keysDown.push_back(Key::Space);
            } else if (key >= SDLK_0 && key <= SDLK_9) {
                // SDL's digit codes are consecutive, so SDLK_7 gives Digit0 + 7; Key's digits must
                // stay consecutive too.
                input.keysDown.push_back(Key(int(Key::Digit0) + (key - SDLK_0)));
            } else if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
                // SDL orders the keypad 1 to 9 and then 0, so zero needs its own branch; SDLK_KP_3
                // gives Digit1 + 2.
                input.keysDown.push_back(Key(int(Key::Digit1) + (key - SDLK_KP_1)));
            } else if (key == SDLK_KP_0) {
                input.keysDown.push_back(Key::Digit0);
            } else if (key == SDLK_v && (event.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) &&
                       SDL_HasClipboardText()) {
                if (char* text = SDL_GetClipboardText()) {
                    // One-line fields: line breaks in the pasted text become spaces, as typing can't make
                    // them.
                    std::string pasted = text;
                    // SDL allocated this text for the caller to free; the string already holds a
                    // copy.
                    SDL_free(text);
                    std::replace(pasted.begin(), pasted.end(), '\n', ' ');
                    // Dropping carriage returns makes a Windows line break one space: "a\r\nb" is
                    // pasted as "a b".
                    pasted.erase(std::remove(pasted.begin(), pasted.end(), '\r'), pasted.end());
                    input.typedText += pasted;
                }
            }
            break;
        }
        default:
            break;
    }
    return true;
}

}  // namespace engine
