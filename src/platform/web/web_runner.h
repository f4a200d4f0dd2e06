#pragma once
// The web front end: the desktop's SDL drawing, input and sound on the page's canvas, with the frame
// loop on the browser's animation frame instead of a loop that sleeps. The page's script (shell.html)
// mounts the data folder and sizes the canvas.
#include <string>

#include "platform/core/engine.h"

namespace engine {

struct WebRunOptions {
    // The faces the build packs into the page's data file.
    std::string fontPath = "/fonts/DejaVuSans.ttf";
    std::string boldFontPath = "/fonts/DejaVuSans-Bold.ttf";
};

// Opens the canvas, installs the services that are missing (an SDL_image decoder, SDL_mixer sound) and
// hands the frames to the browser. Does not return: the engine must live for the page's lifetime, as
// main's locals do once it has handed over. Returns 1 after an error on the console.
int RunWeb(Engine& engine, const WebRunOptions& options);

}  // namespace engine
