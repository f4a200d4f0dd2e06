/*
 * Turns a list of draw commands, given in screen coordinates with y up, into SDL renderer calls.
 * DrawFrame repaints the whole screen, while DrawChanges works out where commands can show, asks
 * the change tracker which areas differ from the last remembered frame and redraws those alone, so
 * the target must keep its picture between calls. Both go through UpdateBackdrop, which on a
 * software renderer keeps everything up to a full-screen dimming layer in a texture, and then
 * DrawScreen and DrawRange. While a part is redrawn, area_ and areaBounds_ narrow clipping and
 * skip commands outside it; both must be cleared afterwards. The placing code reads screenHeight_,
 * which Bounds and DrawRange set first.
 */
#include "platform/desktop/draw_list_renderer.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;
// Frames between sweeps of the sprite texture cache.
constexpr uint64_t kSweepEvery = 300;
// Segments per quarter circle of a rotated rounded corner.
constexpr int kCornerSegments = 8;

SDL_Color ToSdl(Color32 c) {
    return {c.r, c.g, c.b, c.a};
}

// The largest rectangle of the texture's aspect centred in `box`.
Rect FitAspect(const Rect& box, int textureWidth, int textureHeight) {
    // A 50x50 texture in a 200x100 box has aspect 1 against the box's 2, so the height limits it:
    // the result is 100 wide and starts 50 in from the left. Both sizes must be above zero.
    float aspect = float(textureWidth) / float(textureHeight);
    if (box.w / box.h > aspect) {
        float w = box.h * aspect;
        return {box.x + (box.w - w) / 2, box.y, w, box.h};
    }
    float h = box.w / aspect;
    return {box.x, box.y + (box.h - h) / 2, box.w, h};
}

// The point where the ray from the centre of `r` at `angle` (radians, counter-clockwise from +x,
// y up) leaves the rectangle.
Vec2 RayToEdge(const Rect& r, float angle) {
    float dx = std::cos(angle), dy = std::sin(angle);
    float hw = r.w / 2, hh = r.h / 2;
    // A direction almost parallel to an axis never reaches the edges across it, so that distance
    // becomes infinite and the other axis decides. In a 200x100 rectangle angle 0 gives tx = 100
    // and ty infinite, which lands in the middle of the right edge.
    float tx = std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : INFINITY;
    float ty = std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : INFINITY;
    float t = std::min(tx, ty);
    Vec2 c = r.Center();
    return {c.x + dx * t, c.y + dy * t};
}

// When SDL cannot describe the renderer it counts as not software, and the ordinary texture and
// geometry paths are used.
bool IsSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// Only the number and size of the areas are compared, which relies on them lying inside the
// screen: there, one of full size can only start at 0, 0.
bool WholeScreen(const std::vector<SDL_Rect>& areas, int screenWidth, int screenHeight) {
    return areas.size() == 1 && areas[0].w == screenWidth && areas[0].h == screenHeight;
}

// Prepared copies name their sources by upload serial; pictures and text runs count apart.
uint64_t PictureId(uint64_t serial) {
    // The lowest bit tells the two kinds apart: serial 5 gives 10 for a picture and 11 for a text
    // run, so equal serials never share a prepared copy.
    return serial << 1;
}
uint64_t TextId(uint64_t serial) {
    return serial << 1 | 1;
}

}  // namespace

// texts_ is given software_ itself, so software_ has to be declared before it in the class:
// members are initialised in declaration order, whatever the order written here.
DrawListRenderer::DrawListRenderer(SDL_Renderer* renderer, FontCache& fonts)
    : renderer_(renderer),
      fonts_(fonts),
      software_(IsSoftware(renderer)),
      sprites_(renderer),
      texts_(renderer, fonts, software_),
      copies_(renderer) {}

// Turns the point counter-clockwise about the pivot while y still points up, and only then flips
// it; flipping first would reverse the turn. With the pivot at (100, 100), a quarter turn and a
// 720 high screen, (110, 100) becomes (100, 110) and then (100, 610) for SDL.
SDL_FPoint DrawListRenderer::Placement::ToSdl(Vec2 p) const {
    if (sin != 0 || cos != 1) {
        Vec2 d = p - pivot;
        p = {pivot.x + d.x * cos - d.y * sin, pivot.y + d.x * sin + d.y * cos};
    }
    return {p.x, screenHeight - p.y};
}

// Decides whether DrawScreen may leave out the clear, so each test rules out a way for old pixels
// to show through: translucency, a turn, cut corners, a partial fill or an uncovered edge. An
// image with a sprite is refused too, as its picture may have transparent parts.
bool DrawListRenderer::CoversScreen(const DrawCommand& c, int screenWidth, int screenHeight) {
    return c.kind == DrawCommand::Kind::Image && !c.sprite && c.color.a == 255 && c.rotation == 0 &&
           c.cornerRadius <= 0 && c.fillAmount >= 1 && c.rect.x <= 0 && c.rect.y <= 0 &&
           c.rect.x + c.rect.w >= float(screenWidth) && c.rect.y + c.rect.h >= float(screenHeight);
}

// Finds the topmost translucent plain rectangle that covers the whole screen, or -1. It must lie
// outside every clip, as DrawRange later resumes right after it with an empty clip stack. Index 0
// is passed over because nothing lies below it to keep.
int DrawListRenderer::LastDimmingCover(const std::vector<DrawCommand>& commands, int screenWidth,
                                       int screenHeight) {
    int found = -1, depth = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
        const DrawCommand& c = commands[i];
        if (c.kind == DrawCommand::Kind::PushClip) ++depth;
        // An unmatched pop leaves the depth at zero, just as PopClip ignores it, so both agree on
        // which commands are clipped.
        if (c.kind == DrawCommand::Kind::PopClip) depth = std::max(0, depth - 1);
        if (i == 0 || depth != 0 || c.kind != DrawCommand::Kind::Image || c.sprite || c.color.a == 0 ||
            c.color.a == 255 || c.rotation != 0 || c.cornerRadius > 0 ||
            (c.type == Image::Type::Filled && c.fillAmount < 1))
            continue;
        if (c.rect.x <= 0 && c.rect.y <= 0 && c.rect.x + c.rect.w >= float(screenWidth) &&
            c.rect.y + c.rect.h >= float(screenHeight))
            found = int(i);
    }
    return found;
}

// Brings the backdrop texture up to date and returns how many leading commands it holds, the cover
// included; 0 tells the caller to draw everything itself. While the part below a dialog stays the
// same, a frame then costs one copy instead of a full-screen blend.
size_t DrawListRenderer::UpdateBackdrop(const std::vector<DrawCommand>& commands,
                                        const std::vector<SDL_Rect>* frameBounds, int screenWidth,
                                        int screenHeight) {
    if (!software_) return 0;
    const int cover = LastDimmingCover(commands, screenWidth, screenHeight);
    if (cover <= 0) return 0;
    const size_t count = size_t(cover) + 1;
    // A new texture holds none of the earlier drawing, so the remembered commands go with the old
    // one. If creating it fails, backdrop_ stays null and the next call with a cover tries again.
    if (!backdrop_ || backdropWidth_ != screenWidth || backdropHeight_ != screenHeight) {
        backdrop_.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          screenWidth, screenHeight));
        backdropWidth_ = screenWidth;
        backdropHeight_ = screenHeight;
        backdropChanges_.Forget();
        if (!backdrop_) return 0;
        // The backdrop is a finished picture that has to replace what is on screen; blending it
        // would cost time for nothing.
        SDL_SetTextureBlendMode(backdrop_.get(), SDL_BLENDMODE_NONE);
    }
    const std::span<const DrawCommand> below(commands.data(), count);
    // The first entries of the frame's bounds can stand in for a fresh calculation, because a
    // command's bounds depend only on itself and the clips before it, never on later commands.
    std::vector<SDL_Rect> bounds =
        frameBounds
            ? std::vector<SDL_Rect>(frameBounds->begin(), frameBounds->begin() + std::ptrdiff_t(count))
            : Bounds(below, screenWidth, screenHeight);
    const std::vector<SDL_Rect> areas = backdropChanges_.Find(below, bounds, screenWidth, screenHeight);
    if (areas.empty()) return count;
    // Without the target nothing has been redrawn, so the memory of the texture is dropped and the
    // caller draws the frame directly.
    if (SDL_SetRenderTarget(renderer_, backdrop_.get()) != 0) {
        backdropChanges_.Forget();
        return 0;
    }
    const bool whole = WholeScreen(areas, screenWidth, screenHeight);
    areaBounds_ = whole ? nullptr : &bounds;
    for (const SDL_Rect& area : areas) {
        // A whole redraw leaves area_ unset, so Clear can use a real clear and DrawRange has no
        // bounds to test.
        if (!whole) area_ = area;
        Clear();
        DrawRange(commands, 0, count, screenHeight);
    }
    // The screen is drawn next with its own areas, so the limits used for the texture must not
    // outlast this loop. areaBounds_ also points at the local bounds, which are moved away below.
    area_.reset();
    areaBounds_ = nullptr;
    SDL_SetRenderTarget(renderer_, nullptr);
    backdropChanges_.Remember({below.begin(), below.end()}, std::move(bounds), screenWidth, screenHeight);
    return count;
}

void DrawListRenderer::DrawFrame(const std::vector<DrawCommand>& commands, int screenWidth,
                                 int screenHeight) {
    // This frame bypasses the comparison, so what the tracker remembers no longer describes the
    // screen. The backdrop keeps its own tracker and can still be reused.
    changes_.Forget();
    DrawScreen(commands, UpdateBackdrop(commands, nullptr, screenWidth, screenHeight), screenWidth,
               screenHeight);
    EndFrame();
}

std::vector<SDL_Rect> DrawListRenderer::DrawChanges(std::vector<DrawCommand> commands, int screenWidth,
                                                    int screenHeight) {
    // Measured before anything is drawn, while area_ is unset, as Nested would otherwise cut the
    // clips to a leftover area.
    std::vector<SDL_Rect> bounds = Bounds(commands, screenWidth, screenHeight);
    std::vector<SDL_Rect> areas = changes_.Find(commands, bounds, screenWidth, screenHeight);
    if (!areas.empty()) {
        const size_t below = UpdateBackdrop(commands, &bounds, screenWidth, screenHeight);
        if (WholeScreen(areas, screenWidth, screenHeight)) {
            DrawScreen(commands, below, screenWidth, screenHeight);
        } else {
            // Drawn again, a small area often comes out as it was (a countdown bar that moved by less
            // than a pixel): only those that came out different need sending.
            int64_t pixels = 0;
            // Reading pixels back has its own cost, so it is done only up to kMostPixelsCompared
            // pixels in total. The first reading has to come before the redraw; if it fails or is
            // left out, all the areas are reported as changed.
            for (const SDL_Rect& area : areas) pixels += int64_t(area.w) * area.h;
            const bool compare = pixels <= kMostPixelsCompared && ReadAreas(areas, before_);
            areaBounds_ = &bounds;
            for (const SDL_Rect& area : areas) {
                area_ = area;
                DrawScreen(commands, below, screenWidth, screenHeight);
            }
            area_.reset();
            areaBounds_ = nullptr;
            if (compare && ReadAreas(areas, after_)) {
                std::vector<SDL_Rect> different;
                for (size_t i = 0, at = 0; i < areas.size(); ++i) {
                    // The areas lie one after another in both buffers: after a 10x4 area the next
                    // one starts at pixel 40. The offset moves on for equal areas as well, or
                    // later ones would be compared with the wrong pixels.
                    const size_t n = size_t(areas[i].w) * size_t(areas[i].h);
                    if (!std::equal(before_.begin() + std::ptrdiff_t(at),
                                    before_.begin() + std::ptrdiff_t(at + n),
                                    after_.begin() + std::ptrdiff_t(at)))
                        different.push_back(areas[i]);
                    at += n;
                }
                areas = std::move(different);
            }
        }
        // Counted only when something was drawn, so a run of unchanged frames does not bring the
        // next texture sweep closer.
        EndFrame();
    }
    // Remembered even when no area differs, so the next call compares with the newest commands.
    // The moves come last because drawing reads both lists.
    changes_.Remember(std::move(commands), std::move(bounds), screenWidth, screenHeight);
    return areas;
}

// Packs the areas tightly, one 32-bit pixel per entry and no gaps between rows, in the order
// given. On false the buffer is only partly filled and must not be compared.
bool DrawListRenderer::ReadAreas(const std::vector<SDL_Rect>& areas, std::vector<uint32_t>& into) {
    size_t total = 0;
    for (const SDL_Rect& area : areas) total += size_t(area.w) * size_t(area.h);
    into.resize(total);
    size_t at = 0;
    for (const SDL_Rect& area : areas) {
        if (SDL_RenderReadPixels(renderer_, &area, SDL_PIXELFORMAT_ARGB8888, into.data() + at, area.w * 4) !=
            0)
            return false;
        at += size_t(area.w) * size_t(area.h);
    }
    return true;
}

void DrawListRenderer::DrawScreen(const std::vector<DrawCommand>& commands, size_t backdropped,
                                  int screenWidth, int screenHeight) {
    if (backdropped > 0) {
        // Dropping the clips first brings back area_ as the only limit, so the full-screen copy
        // below touches just the part being redrawn.
        clips_.clear();
        ApplyClip();
        SDL_RenderCopy(renderer_, backdrop_.get(), nullptr, nullptr);
        DrawRange(commands, backdropped, commands.size(), screenHeight);
        return;
    }
    if (commands.empty() || !CoversScreen(commands.front(), screenWidth, screenHeight)) Clear();
    DrawRange(commands, 0, commands.size(), screenHeight);
}

// A clear ignores the clip, so a part is cleared by an opaque fill.
void DrawListRenderer::Clear() {
    // Leaves the clip set to the area or to none; DrawRange sets its own right after.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (area_) {
        SDL_RenderSetClipRect(renderer_, &*area_);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_RenderFillRect(renderer_, &*area_);
    } else {
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_RenderClear(renderer_);
    }
}

// Gives one screen rectangle per command, at the same index, cut to the screen and the clips
// around it. Clip commands and anything hidden get an empty one, which DrawRange then takes as not
// reaching into the area. Call it while area_ is unset.
std::vector<SDL_Rect> DrawListRenderer::Bounds(std::span<const DrawCommand> commands, int screenWidth,
                                               int screenHeight) {
    screenHeight_ = screenHeight;
    const SDL_Rect screen = {0, 0, screenWidth, screenHeight};
    std::vector<SDL_Rect> bounds(commands.size(), SDL_Rect{0, 0, 0, 0});
    std::vector<Clip> stack;
    for (size_t i = 0; i < commands.size(); ++i) {
        const DrawCommand& c = commands[i];
        if (c.kind == DrawCommand::Kind::PushClip) {
            stack.push_back(Nested(c.rect, stack));
        } else if (c.kind == DrawCommand::Kind::PopClip) {
            if (!stack.empty()) stack.pop_back();
        } else if (stack.empty() || !stack.back().empty) {
            const SDL_Rect extent = Extent(c);
            SDL_Rect onScreen;
            if (SDL_IntersectRect(&extent, &screen, &onScreen) &&
                (stack.empty() || SDL_IntersectRect(&onScreen, &stack.back().rect, &onScreen)))
                bounds[i] = onScreen;
        }
    }
    return bounds;
}

// Estimates generously: a partly filled or aspect-fitted picture counts with its whole rectangle,
// and text counts even if its colour is transparent. Too large only costs some redrawing, while
// too small would leave old pixels behind. Needs screenHeight_ set beforehand.
SDL_Rect DrawListRenderer::Extent(const DrawCommand& c) {
    Placement at;
    at.screenHeight = float(screenHeight_);
    at.pivot = c.pivot;
    if (c.rotation != 0) {
        const float a = c.rotation * kPi / 180;
        at.cos = std::cos(a);
        at.sin = std::sin(a);
    }
    // The box starts inside out, so the first corner sets all four sides; if no corner comes, as
    // for text without runs, it stays that way and the check further down returns an empty
    // rectangle.
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    auto corners = [&](const Rect& r) {  // y up
        for (Vec2 p :
             {Vec2{r.x, r.y}, Vec2{r.x + r.w, r.y}, Vec2{r.x, r.y + r.h}, Vec2{r.x + r.w, r.y + r.h}}) {
            const SDL_FPoint s = at.ToSdl(p);
            x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y);
        }
    };
    if (c.kind == DrawCommand::Kind::Image) {
        if (c.rect.w <= 0 || c.rect.h <= 0 || c.color.a == 0) return {0, 0, 0, 0};
        // Pictures on screen stay uploaded even while no part over them is drawn.
        if (c.sprite && c.sprite->texture) sprites_.Get(c.sprite->texture, frame_);
        corners(c.rect);
    } else if (c.kind == DrawCommand::Kind::Text) {
        PlaceRuns(c, [&](const TextRun&, const TextTextureCache::Rendered&, const SDL_FRect& d) {
            // PlaceRuns reports rectangles with y down, so they are flipped back to y up here,
            // because corners turns and flips them again through ToSdl.
            corners({d.x, float(screenHeight_) - (d.y + d.h), d.w, d.h});
        });
    }
    if (!(x0 <= x1 && y0 <= y1)) return {0, 0, 0, 0};
    // Edges round to whole pixels either way; SDL's turned copies may land a pixel or two further.
    const int pad = c.rotation != 0 ? 3 : 1;
    // Edges at 10.4 and 20.2 with a pad of 1 give left 9 and right 22, so a width of 13.
    const int left = int(std::floor(x0)) - pad, top = int(std::floor(y0)) - pad;
    return {left, top, int(std::ceil(x1)) + pad - left, int(std::ceil(y1)) + pad - top};
}

// Draws on top of whatever the target already holds, with no clear and no backdrop. The tracker is
// told to forget because the screen no longer matches what it remembered.
void DrawListRenderer::Draw(const std::vector<DrawCommand>& commands, int screenHeight) {
    changes_.Forget();
    DrawRange(commands, 0, commands.size(), screenHeight);
    EndFrame();
}

void DrawListRenderer::DrawRange(const std::vector<DrawCommand>& commands, size_t begin, size_t end,
                                 int screenHeight) {
    screenHeight_ = screenHeight;
    // Starting with no clips is right even when begin is not 0: the cover that ends the backdrop
    // lies outside every clip, so none is open at that point.
    clips_.clear();
    ApplyClip();
    // Under an empty clip nothing shows; in a part of the screen, only what reaches into it.
    auto shows = [&](size_t i) {
        // The bounds are looked up by the command's place in the whole list, not its place in this
        // range. Whoever sets areaBounds_ must set area_ too, as it is read without a check.
        return (clips_.empty() || !clips_.back().empty) &&
               (!areaBounds_ || SDL_HasIntersection(&(*areaBounds_)[i], &*area_));
    };
    for (size_t i = begin; i < end; ++i) {
        const DrawCommand& command = commands[i];
        switch (command.kind) {
            // Clips are followed even when they lie outside the area, since skipping a push would
            // make its pop remove the wrong clip.
            case DrawCommand::Kind::PushClip:
                PushClip(command.rect);
                break;
            case DrawCommand::Kind::PopClip:
                PopClip();
                break;
            case DrawCommand::Kind::Image:
                if (shows(i)) DrawImage(command);
                break;
            case DrawCommand::Kind::Text:
                if (shows(i)) DrawText(command);
                break;
        }
    }
    clips_.clear();
    // Leaves the renderer without a clip, so neither the next pass nor other drawing inherits one
    // from here.
    SDL_RenderSetClipRect(renderer_, nullptr);
}

void DrawListRenderer::EndFrame() {
    if (++frame_ % kSweepEvery == 0) sprites_.Sweep(frame_);
}

// ---- Images ----

void DrawListRenderer::DrawImage(const DrawCommand& command) {
    // The order of the cases matters: rounded pictures leave first, then radial fills, which need
    // the untrimmed rectangle; only then do straight fills trim the rectangle and texture
    // coordinates for the paths that remain.
    Rect r = command.rect;
    if (r.w <= 0 || r.h <= 0 || command.color.a == 0) return;
    const bool filled = command.type == Image::Type::Filled;
    const float amount = std::clamp(command.fillAmount, 0.f, 1.f);
    if (filled && amount <= 0) return;

    SpriteTextureCache::Uploaded uploaded;
    if (command.sprite && command.sprite->texture) uploaded = sprites_.Get(command.sprite->texture, frame_);
    SDL_Texture* const texture = uploaded.texture;
    // A Filled picture is not masked, so its corner radius has no effect; the radius of a plain
    // coloured rectangle is handled further down.
    const bool masked = texture && command.cornerRadius > 0 && !filled;
    // A masked picture keeps the full frame here, because DrawMasked crops the picture to keep its
    // aspect instead of shrinking the frame.
    if (texture && !masked && command.preserveAspect)
        r = FitAspect(r, command.sprite->texture->width, command.sprite->texture->height);

    Placement at;
    at.screenHeight = float(screenHeight_);
    at.pivot = command.pivot;
    if (command.rotation != 0) {
        float a = command.rotation * kPi / 180;
        at.cos = std::cos(a);
        at.sin = std::sin(a);
    }
    const SDL_Color color = ToSdl(command.color);
    if (masked) {
        DrawMasked(uploaded, command, r, at, color);
        return;
    }

    // Texture coordinates run top to bottom (v = 0 is the top row), the rectangle bottom to top.
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (filled && command.fillMethod == Image::FillMethod::Radial360) {
        AddRadial(at, r, command, color);
        FlushGeometry(texture);
        return;
    }
    if (filled && command.fillMethod == Image::FillMethod::Horizontal) {
        // Origin 1 keeps the right part, any other value the left. With amount 0.25 on a 200 wide
        // rectangle, x moves by 150, u runs from 0.75 to 1 and the width becomes 50, so the
        // picture is cut rather than squeezed.
        if (command.fillOrigin == 1) {
            r.x += r.w * (1 - amount);
            u0 = 1 - amount;
        } else {
            u1 = amount;
        }
        r.w *= amount;
    } else if (filled && command.fillMethod == Image::FillMethod::Vertical) {
        // Origin 1 keeps the top. On a 100 high rectangle amount 0.25 raises y by 75 and shows v
        // from 0 to 0.25; from the bottom y stays and v runs from 0.75 to 1, as v counts
        // downwards.
        if (command.fillOrigin == 1) {
            r.y += r.h * (1 - amount);
            v1 = amount;
        } else {
            v0 = 1 - amount;
        }
        r.h *= amount;
    }

    if (!texture && command.cornerRadius > 0) {
        // Limited after a straight fill has trimmed the rectangle, so opposite corners never
        // overlap on a narrow remainder.
        float radius = std::min({command.cornerRadius, r.w / 2, r.h / 2});
        if (command.rotation == 0) {
            FillRect(r, color, radius);
            return;
        }
        AddRoundedRect(at, r, radius, color);
        FlushGeometry(nullptr);
        return;
    }
    if (!texture && command.rotation == 0) {
        FillRect(r, color);
        return;
    }
    // A copy is the fastest path, and the only right one for textures of three pixels or fewer, which
    // SDL's software renderer maps wrongly as geometry; partial fills of larger pictures take geometry
    // for texture coordinates finer than a whole texel.
    const auto& picture = command.sprite ? command.sprite->texture : nullptr;
    if (texture && (!filled || picture->width <= 3 || picture->height <= 3)) {
        CopyTexture(uploaded, command, r, u0, v0, u1, v1);
        return;
    }
    // Left for here are turned plain rectangles and straight fills of larger pictures.
    AddQuad(at, r, u0, v0, u1, v1, color);
    FlushGeometry(texture);
}

// Software rendering fills rectangles far faster than it rasterises triangles, opaque ones fastest
// without blending; translucent ones it blits faster from a prepared texture than it blends. Edges
// round to whole pixels; a rounded rectangle is one fill per run of rows of equal width, cut where
// pixel centres leave the corner circles, so no pixel is blended twice.
void DrawListRenderer::FillRect(const Rect& r, SDL_Color color, float radius) {
    // The edges are rounded, not the width, so rectangles sharing an edge meet exactly: one ending
    // at 10.5 and one starting there both use 11, leaving no gap and no doubly blended column.
    const int x0 = int(std::lround(r.x)), x1 = int(std::lround(r.x + r.w));
    const int y0 = int(std::lround(screenHeight_ - (r.y + r.h))), y1 = int(std::lround(screenHeight_ - r.y));
    if (x1 <= x0 || y1 <= y0) return;
    const int rad = std::min({int(std::lround(radius)), (x1 - x0) / 2, (y1 - y0) / 2});
    if (software_ && color.a < 255) {
        const SDL_Rect to = {x0, y0, x1 - x0, y1 - y0};
        if (SDL_Texture* shape = copies_.GetRoundedRect(to.w, to.h, rad, color)) {
            SDL_RenderCopy(renderer_, shape, nullptr, &to);
            return;
        }
    }
    spans_.clear();
    int runStart = 0, runInset = -1;
    auto closeRun = [&](int row) {
        // The inset starts at -1 as a mark for no open run, so the first call in the loop, and the
        // one after it when the radius is 0, add nothing.
        if (runInset < 0 || row == runStart) return;
        const int w = x1 - x0 - 2 * runInset, h = row - runStart;
        // Each run is added twice, at the top and mirrored at the bottom. For a rectangle from y
        // 100 to 150, rows 2 to 4 give fills of height 3 at 102 and at 145.
        spans_.push_back({x0 + runInset, y0 + runStart, w, h});
        spans_.push_back({x0 + runInset, y1 - row, w, h});
    };
    for (int row = 0; row < rad; ++row) {
        const int covered = SoftwareCopyCache::CornerInset(rad, row);
        if (covered != runInset) {
            closeRun(row);
            runStart = row;
            runInset = covered;
        }
    }
    closeRun(rad);
    // The band between the corner rows has full width; without a radius it is the entire
    // rectangle.
    spans_.push_back({x0, y0 + rad, x1 - x0, y1 - y0 - 2 * rad});
    SDL_SetRenderDrawBlendMode(renderer_, color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    SDL_RenderFillRects(renderer_, spans_.data(), int(spans_.size()));
}

void DrawListRenderer::CopyTexture(const SpriteTextureCache::Uploaded& uploaded, const DrawCommand& command,
                                   const Rect& r, float u0, float v0, float u1, float v1) {
    SDL_Texture* const texture = uploaded.texture;
    const Texture& picture = *command.sprite->texture;
    const int tw = picture.width, th = picture.height;
    // Whole texels, at least one, covering the fill.
    int sx0 = std::clamp(int(std::floor(u0 * float(tw))), 0, tw - 1),
        sx1 = std::clamp(int(std::ceil(u1 * float(tw))), sx0 + 1, tw);
    // The start stays at least one texel short of the end, which also keeps the second clamp's
    // limits in order. For a picture 2 texels high, v from 0.75 to 1 gives rows 1 to 2, so the
    // lower texel is stretched over the fill.
    int sy0 = std::clamp(int(std::floor(v0 * float(th))), 0, th - 1),
        sy1 = std::clamp(int(std::ceil(v1 * float(th))), sy0 + 1, th);
    const SDL_Rect src = {sx0, sy0, sx1 - sx0, sy1 - sy0};
    const SDL_FRect dst = {r.x, float(screenHeight_) - (r.y + r.h), r.w, r.h};
    if (software_ && command.rotation == 0) {
        CopyPrepared({PictureId(uploaded.serial), picture.rgba.data(), tw, th, tw * 4}, src, dst,
                     ToSdl(command.color));
        return;
    }
    if (software_) {
        TurnPrepared({PictureId(uploaded.serial), picture.rgba.data(), tw, th, tw * 4}, src, dst,
                     ToSdl(command.color), -command.rotation,
                     {command.pivot.x - dst.x, float(screenHeight_) - command.pivot.y - dst.y});
        return;
    }
    // Set for every copy, since the modulation stays with the texture and several commands may
    // share one.
    SDL_SetTextureColorMod(texture, command.color.r, command.color.g, command.color.b);
    SDL_SetTextureAlphaMod(texture, command.color.a);
    if (command.rotation == 0) {
        SDL_RenderCopyF(renderer_, texture, &src, &dst);
    } else {
        // SDL measures the centre from the upper left corner of dst, with y down, and turns
        // clockwise, hence the subtraction and the negated angle.
        const SDL_FPoint centre = {command.pivot.x - dst.x, float(screenHeight_) - command.pivot.y - dst.y};
        SDL_RenderCopyExF(renderer_, texture, &src, &dst, -command.rotation, &centre, SDL_FLIP_NONE);
    }
}

// A picture in a rounded (or round) frame shows only what the frame's shape covers; one that keeps its
// aspect fills the frame with its middle part instead of leaving bands inside it.
void DrawListRenderer::DrawMasked(const SpriteTextureCache::Uploaded& uploaded, const DrawCommand& command,
                                  const Rect& r, const Placement& at, SDL_Color color) {
    const Texture& picture = *command.sprite->texture;
    const float radius = std::min({command.cornerRadius, r.w / 2, r.h / 2});
    float sx = 1, sy = 1;  // the share of the picture's width and height shown
    if (command.preserveAspect) {
        // A 200x100 picture in a square frame has aspect 2 against 1: sx becomes 0.5 and sy stays
        // 1, so the middle half of its width is shown. The software path then cuts 100 texels from
        // x 50, and the geometry path uses u from 0.25 to 0.75.
        const float aspect = float(picture.width) / float(picture.height), frame = r.w / r.h;
        sx = std::min(1.f, frame / aspect);
        sy = std::min(1.f, aspect / frame);
    }
    if (software_) {
        // SDL's software renderer maps textured geometry wrongly at some sizes (it drew nothing): a
        // copy prepared at the drawn size with its corners cut takes its place.
        const int pw = picture.width, ph = picture.height;
        const int w = std::max(1, int(std::lround(sx * float(pw)))),
                  h = std::max(1, int(std::lround(sy * float(ph))));
        const SDL_Rect cut = {(pw - w) / 2, (ph - h) / 2, w, h};
        const SDL_FRect dst = {r.x, float(screenHeight_) - (r.y + r.h), r.w, r.h};
        const SoftwareCopyCache::Source source{PictureId(uploaded.serial), picture.rgba.data(), pw, ph,
                                               pw * 4};
        const int corner = int(std::lround(radius));
        if (command.rotation == 0)
            CopyPrepared(source, cut, dst, color, corner);
        else
            TurnPrepared(source, cut, dst, color, -command.rotation,
                         {command.pivot.x - dst.x, float(screenHeight_) - command.pivot.y - dst.y}, corner);
        return;
    }
    AddRoundedRect(at, r, radius, color, {(1 - sx) / 2, (1 - sy) / 2, (1 + sx) / 2, (1 + sy) / 2});
    FlushGeometry(uploaded.texture);
}

void DrawListRenderer::CopyPrepared(const SoftwareCopyCache::Source& source, const SDL_Rect& cut,
                                    const SDL_FRect& dst, SDL_Color tint, int radius) {
    // Rounds edges as FillRect does and asks for a copy of exactly that size, so SDL has nothing
    // left to scale. If the cache has no texture to give, nothing is drawn.
    const long x0 = std::lround(dst.x), x1 = std::lround(dst.x + dst.w);
    const long y0 = std::lround(dst.y), y1 = std::lround(dst.y + dst.h);
    if (x1 <= x0 || y1 <= y0) return;
    const SDL_Rect to = {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    if (SDL_Texture* prepared = copies_.Get(source, cut, to.w, to.h, tint, radius))
        SDL_RenderCopy(renderer_, prepared, nullptr, &to);
}

// SDL's software renderer turns a copy by scaling it to its drawn size first, then applying the tint,
// then turning it, each into a new surface: a prepared copy at that size and tint leaves only the turn.
void DrawListRenderer::TurnPrepared(const SoftwareCopyCache::Source& source, const SDL_Rect& cut,
                                    const SDL_FRect& dst, SDL_Color tint, double angle, SDL_FPoint centre,
                                    int radius) {
    // Only the size is rounded; the position keeps its fraction, so the centre, measured from the
    // corner of dst, still fits.
    const int w = int(std::lround(dst.w)), h = int(std::lround(dst.h));
    if (w <= 0 || h <= 0) return;
    if (SDL_Texture* prepared = copies_.Get(source, cut, w, h, tint, radius)) {
        const SDL_FRect to = {dst.x, dst.y, float(w), float(h)};
        SDL_RenderCopyExF(renderer_, prepared, nullptr, &to, angle, &centre, SDL_FLIP_NONE);
    }
}

void DrawListRenderer::AddVertex(const Placement& at, Vec2 p, Vec2 uv, SDL_Color color) {
    vertices_.push_back(SDL_Vertex{at.ToSdl(p), color, SDL_FPoint{uv.x, uv.y}});
}

void DrawListRenderer::AddQuad(const Placement& at, const Rect& r, float u0, float v0, float u1, float v1,
                               SDL_Color color) {
    // Indices count from the vertices already collected, so a shape may be added behind others
    // before a flush. The lower corners take v1 because v grows downwards while y grows upwards.
    int base = int(vertices_.size());
    AddVertex(at, {r.x, r.y}, {u0, v1}, color);
    AddVertex(at, {r.x + r.w, r.y}, {u1, v1}, color);
    AddVertex(at, {r.x + r.w, r.y + r.h}, {u1, v0}, color);
    AddVertex(at, {r.x, r.y + r.h}, {u0, v0}, color);
    for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
}

// A pie over the rectangle: from the centre, the edge points at the start and end angles and every
// corner the sweep passes, so a square sprite fills exactly as far as the amount says.
void DrawListRenderer::AddRadial(const Placement& at, const Rect& r, const DrawCommand& command,
                                 SDL_Color color) {
    const float amount = std::clamp(command.fillAmount, 0.f, 1.f);
    // Origins: 0 bottom, 1 right, 2 top, 3 left; angles counter-clockwise from +x with y up.
    static constexpr std::array<float, 4> kStart = {-kPi / 2, 0, kPi / 2, kPi};
    const float start = kStart[size_t(std::clamp(command.fillOrigin, 0, 3))];
    const float direction = command.fillClockwise ? -1.f : 1.f;
    const float sweep = amount * 2 * kPi;

    // The angle from the centre to the upper right corner; the other three follow by symmetry,
    // counter-clockwise.
    const float corner = std::atan2(r.h, r.w);
    std::array<float, 4> corners = {corner, kPi - corner, kPi + corner, 2 * kPi - corner};
    std::vector<float> steps = {0};
    for (float c : corners) {
        // Measures how far the sweep must travel to reach the corner. Adding two full turns keeps
        // fmod's argument positive, whose result would otherwise be negative. From the top,
        // clockwise on a square, the upper right corner comes at 45 degrees; with amount 0.25 the
        // pie runs top middle, that corner, right middle.
        float rel = std::fmod(direction * (c - start) + 4 * kPi, 2 * kPi);
        // Corners that coincide with the start or the end are left out, as those two points are
        // added anyway and would only give triangles without area.
        if (rel > 1e-5f && rel < sweep - 1e-5f) steps.push_back(rel);
    }
    std::sort(steps.begin(), steps.end());
    steps.push_back(sweep);

    auto uv = [&](Vec2 p) { return Vec2{(p.x - r.x) / r.w, 1 - (p.y - r.y) / r.h}; };
    const int base = int(vertices_.size());
    const Vec2 centre = r.Center();
    AddVertex(at, centre, uv(centre), color);
    for (float s : steps) {
        Vec2 p = RayToEdge(r, start + direction * s);
        AddVertex(at, p, uv(p), color);
    }
    // A fan around the centre: n edge points give n - 1 triangles. At a full sweep the last point
    // falls on the first, which closes the pie.
    for (int i = 1; i < int(steps.size()); ++i) {
        indices_.push_back(base);
        indices_.push_back(base + i);
        indices_.push_back(base + i + 1);
    }
}

void DrawListRenderer::AddRoundedRect(const Placement& at, const Rect& r, float radius, SDL_Color color,
                                      const SDL_FRect& uv) {
    // uv's x, y are the left and top texture coordinates, w, h the right and bottom ones.
    auto texel = [&](Vec2 p) {
        return Vec2{uv.x + (p.x - r.x) / r.w * (uv.w - uv.x), uv.y + (1 - (p.y - r.y) / r.h) * (uv.h - uv.y)};
    };
    const int base = int(vertices_.size());
    AddVertex(at, r.Center(), texel(r.Center()), color);
    // Corner centres counter-clockwise from the lower right, each arc a quarter turn on from the last.
    const std::array<Vec2, 4> centres = {
        Vec2{r.x + r.w - radius, r.y + radius}, Vec2{r.x + r.w - radius, r.y + r.h - radius},
        Vec2{r.x + radius, r.y + r.h - radius}, Vec2{r.x + radius, r.y + radius}};
    for (int c = 0; c < 4; ++c) {
        // Each arc goes on where the straight edge from the last one ends: the first runs from -90
        // to 0 degrees around the lower right centre, the next from 0 to 90 around the upper
        // right.
        float from = -kPi / 2 + float(c) * kPi / 2;
        for (int s = 0; s <= kCornerSegments; ++s) {
            float a = from + float(s) * (kPi / 2) / kCornerSegments;
            const Vec2 p{centres[size_t(c)].x + radius * std::cos(a),
                         centres[size_t(c)].y + radius * std::sin(a)};
            AddVertex(at, p, texel(p), color);
        }
    }
    // Four arcs of 9 points make a ring of 36, joined to the centre by 36 triangles. The straight
    // edges come from linking the end of one arc to the start of the next, and the remainder
    // closes the ring.
    const int ring = 4 * (kCornerSegments + 1);
    for (int i = 0; i < ring; ++i) {
        indices_.push_back(base);
        indices_.push_back(base + 1 + i);
        indices_.push_back(base + 1 + (i + 1) % ring);
    }
}

void DrawListRenderer::FlushGeometry(SDL_Texture* texture) {
    // Untextured geometry blends by the renderer's draw mode, which fills change.
    // The vertices carry the tint; a texture's own modulation (left by a copy) must not add to it.
    if (!texture) {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    } else {
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
    }
    if (!indices_.empty())
        SDL_RenderGeometry(renderer_, texture, vertices_.data(), int(vertices_.size()), indices_.data(),
                           int(indices_.size()));
    // Emptied after each flush, so the next shape is not drawn together with this one or with its
    // texture.
    vertices_.clear();
    indices_.clear();
}

// ---- Text ----

template <class Visit>
void DrawListRenderer::PlaceRuns(const DrawCommand& command, Visit&& visit) {
    // Both Extent and DrawText lay out text through here, so the measured bounds follow any change
    // in the placing.
    for (const TextLine& line : command.lines) {
        // Runs of different sizes share one baseline; the line's box centres them vertically.
        int ascent = 0, descent = 0;
        // SDL_ttf gives descents as negative numbers, hence the minimum here and the subtraction
        // below.
        for (const TextRun& run : line.runs) {
            if (TTF_Font* font = fonts_.Get(float(run.size), run.bold)) {
                ascent = std::max(ascent, TTF_FontAscent(font));
                descent = std::min(descent, TTF_FontDescent(font));
            }
        }
        // With a line height of 40, an ascent of 28 and a descent of -8, the text takes 36, so the
        // baseline lies 2 + 28 = 30 below the top. A smaller run with ascent 20 then starts 10
        // below the top and stands on the same baseline.
        const float top = float(screenHeight_) - line.y;
        const float baseline = top + (line.height - float(ascent - descent)) / 2 + float(ascent);

        float x = line.x;
        for (const TextRun& run : line.runs) {
            TTF_Font* font = fonts_.Get(float(run.size), run.bold);
            // A run whose font cannot be had takes no width, so the next one moves into its place.
            if (!font) continue;
            const float runAscent = float(TTF_FontAscent(font));
            const TextTextureCache::Rendered rendered = texts_.Get(run.text, std::max(1, run.size), run.bold);
            visit(run, rendered,
                  SDL_FRect{x, baseline - runAscent, float(rendered.width), float(rendered.height)});
            x += float(rendered.width);
        }
    }
}

void DrawListRenderer::DrawText(const DrawCommand& command) {
    const double angle = -command.rotation;  // SDL turns clockwise on a y-down screen
    const SDL_FPoint pivot = {command.pivot.x, float(screenHeight_) - command.pivot.y};
    PlaceRuns(command, [&](const TextRun& run, const TextTextureCache::Rendered& rendered, SDL_FRect dst) {
        // Returning here skips only the drawing; PlaceRuns still moves on by the run's width, so
        // transparent text keeps its space.
        if (!rendered.texture || run.color.a == 0) return;
        if (rendered.pixels && angle == 0) {
            // At the whole pixel SDL's own copy would take, its size kept exactly.
            const SDL_Surface* p = rendered.pixels;
            // Flooring first leaves the rounding in CopyPrepared nothing to change: x 10.7 with
            // width 40 covers 10 to 50, where rounding alone would have started at 11.
            CopyPrepared(
                {TextId(rendered.serial), static_cast<const uint8_t*>(p->pixels), p->w, p->h, p->pitch},
                {0, 0, p->w, p->h}, {std::floor(dst.x), std::floor(dst.y), dst.w, dst.h}, ToSdl(run.color));
        } else if (rendered.pixels && software_) {
            const SDL_Surface* p = rendered.pixels;
            TurnPrepared(
                {TextId(rendered.serial), static_cast<const uint8_t*>(p->pixels), p->w, p->h, p->pitch},
                {0, 0, p->w, p->h}, dst, ToSdl(run.color), angle, {pivot.x - dst.x, pivot.y - dst.y});
        } else {
            SDL_SetTextureColorMod(rendered.texture, run.color.r, run.color.g, run.color.b);
            SDL_SetTextureAlphaMod(rendered.texture, run.color.a);
            if (angle == 0) {
                SDL_RenderCopyF(renderer_, rendered.texture, nullptr, &dst);
            } else {
                SDL_FPoint centre = {pivot.x - dst.x, pivot.y - dst.y};
                SDL_RenderCopyExF(renderer_, rendered.texture, nullptr, &dst, angle, &centre, SDL_FLIP_NONE);
            }
        }
    });
}

// ---- Clipping ----

DrawListRenderer::Clip DrawListRenderer::Nested(const Rect& rect, const std::vector<Clip>& stack) const {
    // Rounds and flips the edges the way FillRect does, so a clip and a rectangle of the same size
    // end on the same pixels.
    long x0 = std::lround(rect.x), x1 = std::lround(rect.x + rect.w);
    long y0 = std::lround(screenHeight_ - (rect.y + rect.h)), y1 = std::lround(screenHeight_ - rect.y);
    SDL_Rect wanted = {int(x0), int(y0), int(std::max(0l, x1 - x0)), int(std::max(0l, y1 - y0))};
    Clip clip{wanted, wanted.w == 0 || wanted.h == 0};
    if (clip.empty) return clip;
    // Comparing with the innermost clip is enough, as it was already cut to those around it and to
    // area_ when it was added. The rectangle means something only while empty is false.
    if (!stack.empty())
        clip.empty = stack.back().empty || !SDL_IntersectRect(&stack.back().rect, &wanted, &clip.rect);
    else if (area_)
        clip.empty = !SDL_IntersectRect(&*area_, &wanted, &clip.rect);
    return clip;
}

void DrawListRenderer::PushClip(const Rect& rect) {
    // Pushed even when empty, so that each pop finds the clip it belongs to.
    clips_.push_back(Nested(rect, clips_));
    ApplyClip();
}

void DrawListRenderer::PopClip() {
    if (clips_.empty()) return;
    clips_.pop_back();
    ApplyClip();
}

// An empty clip draws nothing at all; Draw skips commands under it instead of handing SDL an
// empty rectangle.
void DrawListRenderer::ApplyClip() {
    // Once the last clip is gone the limit falls back to area_, not to the full screen, or a
    // partial redraw would spill over pixels that were not cleared.
    if (clips_.empty())
        SDL_RenderSetClipRect(renderer_, area_ ? &*area_ : nullptr);
    else if (!clips_.back().empty)
        SDL_RenderSetClipRect(renderer_, &clips_.back().rect);
}

}  // namespace engine
