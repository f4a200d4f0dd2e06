/*
 * Puts only the text on the clipboard, leaving the first two arguments unused, and reports Copied,
 * or logs SDL's error and reports Failed.
 */
#include "platform/desktop/clipboard_share_sheet.h"

#include <SDL.h>

#include "platform/core/log.h"

namespace engine {

ShareSheet::Result ClipboardShareSheet::Share(const std::string&, const std::string&,
                                              const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        Log::Warning(std::string("Couldn't copy to the clipboard: ") + SDL_GetError());
        return Result::Failed;
    }
    return Result::Copied;
}

}  // namespace engine
