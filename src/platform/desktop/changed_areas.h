#pragma once
// ChangedAreas: the parts of the screen a frame paints differently from the frame before it, so a
// target whose pixels persist can redraw and send only those. Each command comes with its bounds: the
// pixels it may paint, already cut to its clip. A pixel comes out the same when the commands that paint
// it are the same ones in the same order, so the two lists are matched in order (the longest such
// match a short edit script finds; a card coming into a row shifts every command after it), and a
// matched command that looks the same, shows the same pixels and has the same bounds changes nothing.
// Every other command, old or new, changes what lies within its bounds.
#include <SDL.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ui/draw_list.h"

namespace engine {

class ChangedAreas {
public:
    // More areas cost a pass over the list each and a request to the display each.
    static constexpr int kMaxAreas = 8;
    // Areas apart by fewer pixels than this are cheaper drawn as one.
    static constexpr int kJoinSlack = 64 * 64;
    // More areas than this to merge are drawn as the one box around them.
    static constexpr int kMaxJoined = 64;
    // Past this share of the screen, the whole screen is drawn: a pass over everything is cheaper.
    static constexpr double kWholeScreenShare = 0.5;

    // Where `commands` (with their `bounds`, as many) paint differently from the frame last remembered,
    // merged into at most kMaxAreas disjoint rectangles (SDL's, y down), or the whole screen: the first
    // time, after Forget, and when the screen's size changed. Empty when nothing changed.
    std::vector<SDL_Rect> Find(std::span<const DrawCommand> commands, std::span<const SDL_Rect> bounds,
                               int screenWidth, int screenHeight) const;
    // The frame now on screen, for the next Find.
    void Remember(std::vector<DrawCommand> commands, std::vector<SDL_Rect> bounds, int screenWidth,
                  int screenHeight);
    // The screen no longer shows the frame remembered (lost, resized, or drawn by other means).
    void Forget();

    // `areas` cut to the screen and merged: overlapping or nearly touching ones joined, then the pairs
    // that add the fewest pixels while more than kMaxAreas are left (more than kMaxJoined: their
    // bounding box); the whole screen when they cover more than kWholeScreenShare of it. The result is
    // disjoint and covers every pixel of the input.
    static std::vector<SDL_Rect> Merge(std::vector<SDL_Rect> areas, int screenWidth, int screenHeight);

private:
    std::vector<DrawCommand> commands_;
    std::vector<uint64_t> versions_;
    std::vector<SDL_Rect> bounds_;
    int width_ = 0, height_ = 0;
    bool remembered_ = false;
};

}  // namespace engine
