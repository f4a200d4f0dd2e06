#pragma once
// Saves what a frame of an engine shows as "<name>_<width>x<height>.png" in the build tree's
// screenshots folder, drawn by the desktop renderer, and checks the file is a picture of that size.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/desktop/offscreen_renderer.h"

namespace Morvane::testing {

inline void SaveScreenshot(engine::OffscreenRenderer& renderer, engine::Engine& engine,
                           const std::string& name, int width, int height) {
    const std::filesystem::path out = VELMORA_SCREENSHOT_DIR;
    std::filesystem::create_directories(out);
    const std::string file =
        (out / (name + "_" + std::to_string(width) + "x" + std::to_string(height) + ".png")).string();
    renderer.Render(engine);
    ASSERT_TRUE(renderer.SavePng(file)) << file;
    SDL_Surface* s = IMG_Load(file.c_str());
    ASSERT_NE(s, nullptr) << file;
    EXPECT_EQ(s->w, width);
    EXPECT_EQ(s->h, height);
    SDL_FreeSurface(s);
}

}  // namespace Morvane::testing
