/*
 * Flattens the active canvases into draw commands and compares commands between frames.
 * BuildDrawList runs the layout first, because the walk reads finished rectangles, then sends each
 * canvas root through Walker::Visit, which emits an object before its children so that later
 * commands cover earlier ones. Tint, alpha and rotation go down the tree by value, so siblings
 * can't affect each other, while the clip stack, the caret list and the output are shared by the
 * whole walk. SameLook and PixelVersion together tell whether a command would paint something
 * different.
 */
#include "platform/ui/draw_list.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/input_field.h"
#include "platform/ui/particle_burst.h"

namespace engine {

namespace {
// The rotation that ancestors put on a subtree: p -> R(angle) p + t, in pixels.
struct Turn {
    // The cosine and sine of `angle` are kept so that Apply needs no trigonometry per point; the
    // defaults leave points where they are.
    float angle = 0, c = 1, s = 0;
    Vec2 t;
    Vec2 Apply(Vec2 p) const { return {c * p.x - s * p.y + t.x, s * p.x + c * p.y + t.y}; }
    // This turn after a rotation by `deg` about `q`.
    Turn Then(Vec2 q, float deg) const {
        if (deg == 0) return *this;
        Turn out;
        out.angle = angle + deg;
        float rad = out.angle * std::numbers::pi_v<float> / 180;
        out.c = std::cos(rad);
        out.s = std::sin(rad);
        // The offset is chosen so that `q` lands where this turn already put it. From no turn, q =
        // (10, 0) and 90 degrees give t = (10, -10): (10, 0) stays put and (20, 0) goes to (10,
        // 10).
        Vec2 rq = Apply(q);
        out.t = {rq.x - (out.c * q.x - out.s * q.y), rq.y - (out.s * q.x + out.c * q.y)};
        return out;
    }
};

struct Walker {
    Engine& engine;
    TextMeasurer& measurer;
    std::vector<DrawCommand>& out;
    // Each entry is already cut to the one before it, so the last is the whole clip in force.
    std::vector<Rect> clips;
    std::vector<const Text*> carets;  // labels of focused input fields whose caret shows now
    int smallestPx = 1;               // no text smaller: kSmallestTextPoints at the display's density

    void Visit(GameObject* o, Color32 tint, float alpha, const Turn& turn);
    void EmitImage(const Image& img, DrawCommand cmd);
    void EmitText(const Text& text, DrawCommand cmd, Color32 tint, float alpha, float scale);
    void EmitParticles(const ParticleBurst& burst, const GameObject::Frame& f, Vec2 shift, float alpha);
};

// Components are read in two passes so that a Button or CanvasGroup listed after an Image on the
// same object still affects it. A caret is likewise noted before the labels on this object or
// below it are emitted.
void Walker::Visit(GameObject* o, Color32 tint, float alpha, const Turn& turn) {
    if (!o->activeSelf() || o->destroyed()) return;
    // One pass sorts the components: what shapes the subtree first, what draws after. Casting to
    // Graphic first keeps the casts few for the common case of plain images and labels.
    bool mask = false, draws = false;
    for (auto& c : o->components()) {
        Component* comp = c.get();
        if (comp->destroyed() || !comp->enabled()) continue;
        if (dynamic_cast<Graphic*>(comp) || dynamic_cast<ParticleBurst*>(comp)) {
            draws = true;
        } else if (auto* b = dynamic_cast<Button*>(comp)) {
            // A button's tint replaces the inherited one, whereas group alphas multiply: 0.5
            // inside 0.5 gives 0.25.
            tint = b->CurrentTint();
        } else if (auto* g = dynamic_cast<CanvasGroup*>(comp)) {
            alpha *= g->alpha;
        } else if (dynamic_cast<RectMask*>(comp)) {
            mask = true;
        } else if (auto* f = dynamic_cast<InputField*>(comp)) {
            if (f->textComponent && f->CaretVisible(engine.unscaledTime)) carets.push_back(f->textComponent);
        }
    }

    GameObject::Frame f = o->ContentFrame();
    Rect r{f.tx, f.ty, f.w * f.sx, f.h * f.sy};
    // The pivot is a fraction of the rectangle: x = 100, width 200 and pivot 0.5 give 200.
    Vec2 pivot{r.x + r.w * o->rect.pivot.x, r.y + r.h * o->rect.pivot.y};
    // Under turned ancestors the rectangle moves with its pivot and turns by the sum of angles.
    Vec2 shift = turn.Apply(pivot) - pivot;
    DrawCommand base;
    base.rect = {r.x + shift.x, r.y + shift.y, r.w, r.h};
    base.pivot = pivot + shift;
    base.rotation = turn.angle + o->rect.localRotation;
    base.source = o;

    for (auto& c : o->components()) {
        Component* comp = c.get();
        if (!draws) break;
        if (comp->destroyed() || !comp->enabled()) continue;
        if (auto* img = dynamic_cast<Image*>(comp)) {
            // Copied, since one object may emit several commands from the same base.
            DrawCommand cmd = base;
            cmd.color = img->color.Multiply(tint).WithAlpha(alpha);
            cmd.cornerRadius = img->cornerRadius * f.sx;
            EmitImage(*img, std::move(cmd));
        } else if (auto* text = dynamic_cast<Text*>(comp)) {
            EmitText(*text, base, tint, alpha, f.sy);
        } else if (auto* burst = dynamic_cast<ParticleBurst*>(comp)) {
            EmitParticles(*burst, f, shift, alpha);
        }
    }

    // Pushed after the object's own graphics, so the mask cuts its children but not itself.
    if (mask) {
        Rect clip = clips.empty() ? base.rect : base.rect.Intersect(clips.back());
        clips.push_back(clip);
        DrawCommand push;
        push.kind = DrawCommand::Kind::PushClip;
        push.rect = clip;
        push.source = o;
        out.push_back(std::move(push));
    }
    // Takes the pivot without `shift`: Then applies the ancestors' turn itself, and base.pivot
    // would have it applied twice.
    Turn inner = turn.Then(pivot, o->rect.localRotation);
    for (auto& child : o->children()) Visit(child.get(), tint, alpha, inner);
    if (mask) {
        clips.pop_back();
        DrawCommand pop;
        pop.kind = DrawCommand::Kind::PopClip;
        // An empty rectangle here means that no clip is left in force.
        pop.rect = clips.empty() ? Rect{} : clips.back();
        pop.source = o;
        out.push_back(std::move(pop));
    }
}

void Walker::EmitImage(const Image& img, DrawCommand cmd) {
    if (cmd.color.a == 0) return;
    cmd.kind = DrawCommand::Kind::Image;
    cmd.sprite = img.sprite;
    // Reached only by images that show, so fully transparent ones don't ask for decoding.
    if (cmd.sprite) cmd.sprite->Decode();
    cmd.type = img.type;
    cmd.fillMethod = img.fillMethod;
    // Radial360 accepts origins 0 to 3, the other methods 0 and 1; an origin of 3 on a horizontal
    // fill becomes 1.
    int maxOrigin = img.fillMethod == Image::FillMethod::Radial360 ? 3 : 1;
    cmd.fillOrigin = std::clamp(img.fillOrigin, 0, maxOrigin);
    cmd.fillClockwise = img.fillClockwise;
    // Scripts may write the field directly; the renderer only ever sees 0..1.
    cmd.fillAmount = std::isfinite(img.fillAmount) ? std::clamp(img.fillAmount, 0.f, 1.f) : 0.f;
    cmd.preserveAspect = img.preserveAspect;
    out.push_back(std::move(cmd));
}

void Walker::EmitText(const Text& text, DrawCommand cmd, Color32 tint, float alpha, float scale) {
    cmd.color = text.color.Multiply(tint).WithAlpha(alpha);
    if (cmd.color.a == 0) return;
    // The caret is added as one more run before layout, so it is wrapped, aligned and fitted with
    // the text and shows even in an empty field.
    auto runs = text.Runs();
    if (std::find(carets.begin(), carets.end(), &text) != carets.end())
        runs.push_back({"|", text.bold, text.color, text.fontSize});
    cmd.lines = LayoutText(text, runs, cmd.rect, scale, measurer, smallestPx);
    if (cmd.lines.empty()) return;
    // Runs carry their own colours, so tint and alpha must reach each of them as well as the
    // command.
    for (auto& line : cmd.lines)
        for (auto& run : line.runs) run.color = run.color.Multiply(tint).WithAlpha(alpha);
    cmd.kind = DrawCommand::Kind::Text;
    out.push_back(std::move(cmd));
}

void Walker::EmitParticles(const ParticleBurst& burst, const GameObject::Frame& f, Vec2 shift, float alpha) {
    float side = burst.size * f.sx;
    for (auto& p : burst.particles()) {
        // Falls from 1 at birth to 0 at the end of life: age 0.5 of 2 gives 0.75. A lifetime of
        // zero gives 0 and avoids the division.
        float life = burst.lifetime > 0 ? 1 - p.age / burst.lifetime : 0;
        DrawCommand cmd;
        cmd.color = p.color.WithAlpha(alpha * life);
        if (cmd.color.a == 0) continue;
        // Particle positions are offsets from the centre of the object's frame, in its own units
        // until ToWorld.
        Vec2 at = f.ToWorld({f.w / 2 + p.pos.x, f.h / 2 + p.pos.y}) + shift;
        cmd.rect = {at.x - side / 2, at.y - side / 2, side, side};
        cmd.pivot = at;
        // Half the side as corner radius rounds the square into a disc; the command keeps its
        // default Image kind and has no sprite.
        cmd.cornerRadius = side / 2;
        cmd.source = burst.gameObject();
        out.push_back(std::move(cmd));
    }
}
}  // namespace

std::vector<DrawCommand> BuildDrawList(Engine& engine, TextMeasurer* measurer) {
    EstimateMeasurer estimate;
    std::vector<DrawCommand> out;
    // The text floor is rounded to whole pixels and is at least 1: 11 points at a pixel ratio of
    // 1.5 make 16.5, so 17.
    Walker walker{engine, measurer ? *measurer : estimate,
                  out,    {},
                  {},     std::max(1, int(std::lround(kSmallestTextPoints * engine.input.pixelRatio)))};
    const std::vector<Canvas*> canvases = Canvas::ActiveCanvases(engine);
    Canvas::Layout(engine, canvases, engine.input.screenWidth, engine.input.screenHeight);
    for (Canvas* canvas : canvases) walker.Visit(canvas->gameObject(), colors::White, 1, Turn{});
    return out;
}

// ---- Comparing frames ----

uint64_t PixelVersion(const DrawCommand& c) {
    return c.sprite && c.sprite->texture ? c.sprite->texture->version : 0;
}

namespace {

// Positions are compared exactly, so the slightest move counts as a change.
bool SameLines(const std::vector<TextLine>& a, const std::vector<TextLine>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].runs != b[i].runs || a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width ||
            a[i].height != b[i].height)
            return false;
    return true;
}

bool SameRect(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

}  // namespace

// A field added to DrawCommand that alters the picture must be compared here too, or a change in
// it alone would pass as the same look. The lines come last, as the costliest to compare.
bool SameLook(const DrawCommand& a, const DrawCommand& b) {
    return a.kind == b.kind && SameRect(a.rect, b.rect) && a.color == b.color && a.rotation == b.rotation &&
           a.pivot == b.pivot && a.sprite == b.sprite && a.type == b.type && a.fillMethod == b.fillMethod &&
           a.fillOrigin == b.fillOrigin && a.fillClockwise == b.fillClockwise &&
           a.fillAmount == b.fillAmount && a.preserveAspect == b.preserveAspect &&
           a.cornerRadius == b.cornerRadius && SameLines(a.lines, b.lines);
}

}  // namespace engine
