#pragma once
// DrawListRenderer: executes a frame's draw list on an SDL renderer. Commands come in screen pixels
// with y up; SDL counts y down from the top, so every rectangle flips as sdlY = screenH - (y + h).
// Pictures are texture copies (rotated about the pivot, cut to their fill); unturned coloured
// rectangles, rounded or not, are rectangle fills; turned ones and radial fills are geometry (quads,
// or fans from the centre); text runs are cached textures tinted when drawn; clips nest by
// intersection. On a software renderer unturned pictures and text are copied 1:1 from
// SoftwareCopyCache, already at their size and tint: scaling and modulating blits cost it many
// times more. Onto a target that keeps its pixels, a frame can be drawn by parts: only where it
// differs from the last one.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/desktop/changed_areas.h"
#include "platform/desktop/font_cache.h"
#include "platform/desktop/software_copy_cache.h"
#include "platform/desktop/sprite_texture_cache.h"
#include "platform/desktop/text_texture_cache.h"
#include "platform/ui/draw_list.h"

namespace engine {

class DrawListRenderer {
public:
    DrawListRenderer(SDL_Renderer* renderer, FontCache& fonts);

    // Draws the commands over what the renderer holds (the caller clears and presents) on a screen
    // `screenHeight` pixels high. Leaves no clip behind, even when pushes and pops don't balance.
    void Draw(const std::vector<DrawCommand>& commands, int screenHeight);
    // A whole frame: clears the screen to black first, unless the first command paints all of it
    // anyway, then draws.
    void DrawFrame(const std::vector<DrawCommand>& commands, int screenWidth, int screenHeight);
    // A frame by parts, onto a target that still holds the last frame drawn this way: draws only the
    // areas where this one differs (see ChangedAreas) and returns those whose pixels changed (SDL's,
    // y down; small ones are compared), none when nothing changed. The whole screen the first time, after
    // Invalidate, Draw or DrawFrame, and at a new size. What the target then holds is what DrawFrame would
    // have drawn.
    std::vector<SDL_Rect> DrawChanges(std::vector<DrawCommand> commands, int screenWidth, int screenHeight);
    // The target no longer holds the last frame (its picture was lost or resized).
    void Invalidate() { changes_.Forget(); }
    // The pixels each command may paint (SDL's, y down), cut to its clip and the screen; empty for
    // clips, for commands under an empty clip and for those that paint nothing.
    std::vector<SDL_Rect> Bounds(std::span<const DrawCommand> commands, int screenWidth, int screenHeight);
    // Whether a command is an opaque, unturned, unclipped rectangle over the whole screen.
    static bool CoversScreen(const DrawCommand& command, int screenWidth, int screenHeight);
    // The last command that dims the whole screen (a translucent plain rectangle over all of it,
    // outside every clip) with something below it: where a dialog's cover lies over a scene. None: -1.
    static int LastDimmingCover(const std::vector<DrawCommand>& commands, int screenWidth, int screenHeight);

private:
    // The rotation of the command being drawn and the flip to SDL coordinates.
    struct Placement {
        float cos = 1, sin = 0;
        Vec2 pivot;
        float screenHeight = 0;
        SDL_FPoint ToSdl(Vec2 p) const;
    };

    struct Clip {
        SDL_Rect rect;
        bool empty;
    };

    // The whole frame, or only its part inside area_ when that is set, its first `backdropped`
    // commands copied from the backdrop; the caller ends the frame.
    void DrawScreen(const std::vector<DrawCommand>& commands, size_t backdropped, int screenWidth,
                    int screenHeight);
    // Black under a frame whose first command leaves some of the screen bare (area_ only, when set).
    void Clear();
    // Commands [begin, end) over what the renderer holds, starting outside every clip (inside area_).
    void DrawRange(const std::vector<DrawCommand>& commands, size_t begin, size_t end, int screenHeight);
    // Brings the backdrop up to the frame's commands up to and including its dimming cover, drawing
    // only where they changed (`frameBounds`: the frame's bounds when known). Returns how many commands
    // it holds: 0 when there is no cover, or the renderer can't keep a backdrop.
    size_t UpdateBackdrop(const std::vector<DrawCommand>& commands, const std::vector<SDL_Rect>* frameBounds,
                          int screenWidth, int screenHeight);
    // The target's pixels in `areas`, one after the other; false when SDL could not read them.
    bool ReadAreas(const std::vector<SDL_Rect>& areas, std::vector<uint32_t>& into);
    // Counts the frame for the caches' sweep.
    void EndFrame();
    void DrawImage(const DrawCommand& command);
    void FillRect(const Rect& r, SDL_Color color, float radius = 0);
    void CopyTexture(const SpriteTextureCache::Uploaded& uploaded, const DrawCommand& command, const Rect& r,
                     float u0, float v0, float u1, float v1);
    // A picture in a rounded frame, masked to the frame's shape.
    void DrawMasked(const SpriteTextureCache::Uploaded& uploaded, const DrawCommand& command, const Rect& r,
                    const Placement& at, SDL_Color color);
    // Copies a prepared picture 1:1 to the whole pixels nearest `dst` (SDL's, y down), its corners cut
    // round to `radius` pixels if above 0.
    void CopyPrepared(const SoftwareCopyCache::Source& source, const SDL_Rect& cut, const SDL_FRect& dst,
                      SDL_Color tint, int radius = 0);
    // The same, turned by `angle` degrees (SDL's, clockwise) about `centre` (from the copy's corner).
    void TurnPrepared(const SoftwareCopyCache::Source& source, const SDL_Rect& cut, const SDL_FRect& dst,
                      SDL_Color tint, double angle, SDL_FPoint centre, int radius = 0);
    void DrawText(const DrawCommand& command);
    // Where each run of a text command lands before any turn (SDL's, y down), as DrawText places it:
    // visit(run, rendered, dst) for every run with a face.
    template <class Visit>
    void PlaceRuns(const DrawCommand& command, Visit&& visit);
    // The pixels a command may paint, before clipping (empty: none).
    SDL_Rect Extent(const DrawCommand& command);
    // `rect` in SDL's whole pixels cut to the clip `stack` ends in (to area_ when it is empty).
    Clip Nested(const Rect& rect, const std::vector<Clip>& stack) const;
    void PushClip(const Rect& rect);
    void PopClip();
    void ApplyClip();

    // Geometry of the current image, flushed by FlushGeometry.
    void AddVertex(const Placement& at, Vec2 p, Vec2 uv, SDL_Color color);
    void AddQuad(const Placement& at, const Rect& r, float u0, float v0, float u1, float v1, SDL_Color color);
    void AddRadial(const Placement& at, const Rect& r, const DrawCommand& command, SDL_Color color);
    // `uv` is the part of the texture the rectangle shows (left, top, right, bottom), if it has one.
    void AddRoundedRect(const Placement& at, const Rect& r, float radius, SDL_Color color,
                        const SDL_FRect& uv = {0, 0, 1, 1});
    void FlushGeometry(SDL_Texture* texture);

    SDL_Renderer* renderer_;
    FontCache& fonts_;
    bool software_;
    SpriteTextureCache sprites_;
    TextTextureCache texts_;
    SoftwareCopyCache copies_;
    int screenHeight_ = 0;
    uint64_t frame_ = 0;

    // A scene under a dialog's dimmed cover stays still while the dialog moves (a wheel turns): on a
    // software renderer the scene and its cover are drawn into this screen-sized texture, again only
    // where they change, and copied from it, which costs a fraction of drawing and blending them.
    struct TextureDeleter {
        void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    };
    std::unique_ptr<SDL_Texture, TextureDeleter> backdrop_;
    int backdropWidth_ = 0, backdropHeight_ = 0;
    ChangedAreas backdropChanges_;

    ChangedAreas changes_;
    // Areas drawn by parts up to this many pixels are compared before and after drawing.
    static constexpr int64_t kMostPixelsCompared = 64 * 1024;
    std::vector<uint32_t> before_, after_;
    // While a frame is drawn by parts: the part being drawn, every clip cut to it, and the bounds of
    // the frame's commands, so those that paint none of it are skipped.
    std::optional<SDL_Rect> area_;
    const std::vector<SDL_Rect>* areaBounds_ = nullptr;

    std::vector<Clip> clips_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<SDL_Rect> spans_;
};

}  // namespace engine
