#pragma once
// The desktop front end: an SDL2 window that runs an Engine at about 60 frames a second, draws its
// canvases, feeds it mouse, touch and keyboard input and plays its sounds. Only portable SDL calls
// are used, so the same runner can be built for Android.
#include <string>

#include "platform/core/engine.h"

namespace engine {

struct DesktopOptions {
    int width = 1280, height = 720;
    std::string title = "Velmora";
    // When set, renders `screenshotAfter` seconds of frames, saves the last one there as PNG and quits.
    std::string screenshotPath;
    double screenshotAfter = 0;
    // The regular and bold faces (fonts-dejavu-core on Debian).
    std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string boldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
};

// Opens the window, installs the desktop services that are missing (an SDL_image decoder, and
// SDL_mixer sound when an audio device opens) and runs frames until the window closes or the engine
// (or its Device) asks to quit. Sets engine.onDraw and clears it on return; a MixerAudio backend is
// removed on return too, as it closes with SDL. Returns the process exit code: 0, or 1 after an
// error on stderr (no window, missing font, screenshot not saved or the app ended before it).
int RunDesktop(Engine& engine, const DesktopOptions& options);

// The app's data folder as SDL places it on this platform, without a trailing slash ("" if unknown).
std::string DesktopDataDir();

// Hands an address to the system's browser (or store app); false when SDL could not.
bool OpenUrlWithSdl(const std::string& url);

}  // namespace engine
