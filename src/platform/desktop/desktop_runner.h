#pragma once
// The desktop front end: an SDL2 window that runs an Engine, draws its canvases, feeds it mouse,
// touch and keyboard input and plays its sounds. It draws only when the picture changes and sleeps
// until the next event or deadline otherwise. Only portable SDL calls are used, so the same runner
// can be built for Android.
#include <functional>
#include <string>

#include "platform/core/engine.h"

namespace engine {

// The window's size in its own units (the last windowed size while fullscreen) and its mode.
struct WindowState {
    int width = 1280, height = 720;
    bool fullscreen = false;
};

struct DesktopOptions {
    WindowState window;
    // The smallest window the layout is made for; smaller asks are raised to it.
    int minWidth = 640, minHeight = 360;
    std::string title = "Velmora";
    // When set, renders `screenshotAfter` seconds of frames, saves the last one there as PNG and quits.
    std::string screenshotPath;
    double screenshotAfter = 0;
    // The regular and bold faces (fonts-dejavu-core on Debian).
    std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string boldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    // Told the window's last size and mode when the run ends, so the next run can open the same way.
    std::function<void(const WindowState&)> onClose;
};

// Opens the window, installs the desktop services that are missing (an SDL_image decoder, and
// SDL_mixer sound once an audio device opens, which happens beside the first frames) and runs frames
// until the window closes or the engine (or its Device) asks to quit. F11 and Alt+Enter switch
// between a window and the full screen. Sets engine.onDraw and clears it on return; a MixerAudio
// backend is removed on return too, as it closes with SDL. Returns the process exit code: 0, or 1
// after an error on stderr (no window, missing font, screenshot not saved or the app ended before it).
int RunDesktop(Engine& engine, const DesktopOptions& options);

// The app's data folder as SDL places it on this platform, without a trailing slash ("" if unknown).
std::string DesktopDataDir();

// Hands an address to the system's browser (or store app); false when SDL could not.
bool OpenUrlWithSdl(const std::string& url);

}  // namespace engine
