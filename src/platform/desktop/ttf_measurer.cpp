/*
 * Measures text with the font at a rounded size and remembers the widths; failures return 0
 * unremembered, so they are tried again.
 */
#include "platform/desktop/ttf_measurer.h"

#include <SDL_ttf.h>

#include <cmath>

namespace engine {

float TtfMeasurer::Width(const std::string& text, float pixelSize, bool bold) {
    if (text.empty() || pixelSize <= 0) return 0;
    // 15.6 and 16.2 share the entry for 16; 0.3 counts as 1.
    long size = std::max(1l, std::lround(pixelSize));
    key_.assign(text);
    key_ += bold ? '\x02' : '\x01';
    key_ += std::to_string(size);
    if (auto it = widths_.find(key_); it != widths_.end()) return it->second;

    TTF_Font* font = fonts_.Get(pixelSize, bold);
    int w = 0, h = 0;
    if (!font || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    if (widths_.size() >= kMaxRemembered) widths_.clear();
    widths_.emplace(key_, float(w));
    return float(w);
}

}  // namespace engine
