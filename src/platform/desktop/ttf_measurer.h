#pragma once
// TtfMeasurer: text widths from the real font, so labels wrap and align as they are drawn.
#include <string>
#include <unordered_map>

#include "platform/desktop/font_cache.h"
#include "platform/ui/text.h"

namespace engine {

class TtfMeasurer : public TextMeasurer {
public:
    // Layout measures the same words every frame: widths are remembered, up to kMaxRemembered.
    static constexpr size_t kMaxRemembered = 8192;

    explicit TtfMeasurer(FontCache& fonts) : fonts_(fonts) {}
    // The width as drawn: at the nearest whole pixel size, as FontCache opens the face.
    float Width(const std::string& text, float pixelSize, bool bold) override;

private:
    FontCache& fonts_;
    std::unordered_map<std::string, float> widths_;
    std::string key_;  // reused to avoid an allocation per lookup
};

}  // namespace engine
