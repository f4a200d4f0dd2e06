/*
 * Shares a text through the desktop share sheet and reads the system clipboard back to check that
 * nothing was added to it.
 */
#include "platform/desktop/clipboard_share_sheet.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(ClipboardShareSheet, PutsExactlyTheTextOnTheClipboard) {
    // No display and no dummy driver: nothing to copy to.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    ClipboardShareSheet sheet;
    const std::string text =
        "I want to play Velmora with you! \u2660 Please install from : https://x.example/y";
    EXPECT_EQ(sheet.Share("Share", "Share", text), ShareSheet::Result::Copied);
    char* copied = SDL_GetClipboardText();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(std::string(copied), text) << "no subject or title mixed in";
    // SDL hands over ownership of the returned text, so it is released here, after the comparison
    // has copied it.
    SDL_free(copied);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace engine
