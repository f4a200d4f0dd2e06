#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/scale_to_fit.h"
#include "platform/ui/scroll_rect.h"

namespace engine {

LiveLayouts& LiveLayouts::Of(Engine& engine) {
    if (auto* live = engine.GetService<LiveLayouts>()) return *live;
    auto live = std::make_shared<LiveLayouts>();
    engine.SetService<LiveLayouts>(live);
    return *live;
}

void LiveLayouts::Places(std::vector<const void*>& out) const {
    out.clear();
    auto add = [&out](const Component* c) {
        out.push_back(c);
        for (const GameObject* o = c->gameObject(); o; o = o->parent()) out.push_back(o);
    };
    for (const LayoutGroup* g : groups) add(g);
    out.push_back(nullptr);
    for (const ScrollRect* s : scrolls) add(s);
    out.push_back(nullptr);
    for (const ScaleToFit* f : fitters) add(f);
}

namespace {
// A layout that comes or goes is a change a layout pass reads, even where it comes back at the
// same address and place as one that went.
template <typename T>
void Join(std::vector<T*>& list, T* item) {
    item->gameObject()->engine().layoutVersion++;
    list.push_back(item);
}
template <typename T>
void Leave(std::vector<T*>& list, T* item) {
    item->gameObject()->engine().layoutVersion++;
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

void LayoutGroup::OnEnable() {
    Join(LiveLayouts::Of(gameObject()->engine()).groups, this);
}
void LayoutGroup::OnDisable() {
    Leave(LiveLayouts::Of(gameObject()->engine()).groups, this);
}
void ScrollRect::OnEnable() {
    Join(LiveLayouts::Of(gameObject()->engine()).scrolls, this);
}
void ScrollRect::OnDisable() {
    Leave(LiveLayouts::Of(gameObject()->engine()).scrolls, this);
}

void Canvas::Fit(int screenWidth, int screenHeight) {
    float s = 1;
    if (auto* scaler = gameObject()->GetComponent<CanvasScaler>(); scaler && scaler->enabled())
        s = scaler->ScaleFor(screenWidth, screenHeight);
    if (!(s > 0) || !std::isfinite(s)) s = 1;
    scaleFactor_ = s;
    RectTransform& r = gameObject()->rect;
    r.anchorMin = r.anchorMax = {0, 0};
    r.pivot = {0, 0};
    r.anchoredPosition = {0, 0};
    r.sizeDelta = {float(screenWidth) / s, float(screenHeight) / s};
    r.localScale = {s, s};
    r.localRotation = 0;
}

void ScaleToFit::OnEnable() {
    Join(LiveLayouts::Of(gameObject()->engine()).fitters, this);
}
void ScaleToFit::OnDisable() {
    Leave(LiveLayouts::Of(gameObject()->engine()).fitters, this);
}

void Canvas::Layout(int screenWidth, int screenHeight) {
    Canvas* self = this;
    Layout(gameObject()->engine(), {&self, 1}, screenWidth, screenHeight);
}

namespace {
// How deep `o` sits below its root, or -1 when that root is none of these canvases'.
int DepthIn(const GameObject* o, std::span<Canvas* const> canvases) {
    int d = 0;
    for (; o->parent(); o = o->parent()) ++d;
    for (Canvas* c : canvases)
        if (c->gameObject() == o) return d;
    return -1;
}

template <typename T>
void ByDepth(std::vector<std::pair<int, T*>>& list) {
    std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.first < b.first; });
}
}  // namespace

void Canvas::Layout(Engine& engine, std::span<Canvas* const> canvases, int screenWidth, int screenHeight) {
    // The canvases are separate trees: what is done to one never moves another, so each step can
    // take them all at once.
    for (Canvas* c : canvases) c->Fit(screenWidth, screenHeight);
    LiveLayouts& live = LiveLayouts::Of(engine);
    // Fitted objects first, outer ones before those inside them: groups inside arrange in their
    // design size, which scaling leaves alone.
    auto& fitters = live.fitting_;
    fitters.clear();
    for (ScaleToFit* f : live.fitters)
        if (int d = DepthIn(f->gameObject(), canvases); d >= 0) fitters.emplace_back(d, f);
    ByDepth(fitters);
    for (auto& [depth, f] : fitters) f->Apply();
    // The live groups, parents before children.
    auto& groups = live.arranging_;
    groups.clear();
    for (LayoutGroup* g : live.groups)
        if (int d = DepthIn(g->gameObject(), canvases); d >= 0) groups.emplace_back(d, g);
    ByDepth(groups);
    auto& scrolls = live.clamping_;
    scrolls.clear();
    for (ScrollRect* s : live.scrolls)
        if (DepthIn(s->gameObject(), canvases) >= 0) scrolls.push_back(s);
    // Outer groups first hand their children the widths; then inner groups first, so that a
    // group fitting its content has its size before the group around it places it.
    for (auto& [depth, g] : groups) g->Arrange();
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) it->second->Arrange();
    for (ScrollRect* s : scrolls) s->Clamp();
}

std::vector<Canvas*> Canvas::ActiveCanvases(Engine& engine) {
    std::vector<Canvas*> out;
    ActiveCanvases(engine, out);
    return out;
}

void Canvas::ActiveCanvases(Engine& engine, std::vector<Canvas*>& out) {
    LiveLayouts& live = LiveLayouts::Of(engine);
    if (live.onRootsVersion_ != engine.layoutVersion) {
        live.onRootsVersion_ = engine.layoutVersion;
        live.onRoots_.clear();
        for (auto& root : engine.roots()) {
            if (!root->activeSelf() || root->destroyed()) continue;
            if (auto* c = root->GetComponent<Canvas>(); c && c->enabled()) live.onRoots_.push_back(c);
        }
    }
    // The sorting order is a plain field: sorted every time, stably, by insertion (a handful of
    // canvases, and no buffer to allocate).
    out.assign(live.onRoots_.begin(), live.onRoots_.end());
    for (size_t i = 1; i < out.size(); ++i)
        for (size_t j = i; j > 0 && out[j]->sortingOrder < out[j - 1]->sortingOrder; --j)
            std::swap(out[j], out[j - 1]);
}

void Canvas::Awake() {
    Fit(gameObject()->engine().input.screenWidth, gameObject()->engine().input.screenHeight);
}

float CanvasScaler::ScaleFor(int screenWidth, int screenHeight) const {
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screenWidth <= 0 || screenHeight <= 0)
        return 1;
    // Blending the logarithms makes 0.5 the geometric mean of the two ratios, as engines do.
    float logW = std::log2(float(screenWidth) / referenceResolution.x);
    float logH = std::log2(float(screenHeight) / referenceResolution.y);
    float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
    float scale = std::exp2(logW + (logH - logW) * m);
    if (keepReference) scale = std::min(scale, std::exp2(std::min(logW, logH)));
    return scale;
}

float CanvasGroup::AlphaAt(const GameObject* obj) {
    float alpha = 1;
    for (const GameObject* o = obj; o; o = o->parent())
        if (auto* g = o->GetComponent<CanvasGroup>(); g && g->enabled()) alpha *= g->alpha;
    return alpha;
}

bool CanvasGroup::AllowsInteraction(const GameObject* obj) {
    for (const GameObject* o = obj; o; o = o->parent()) {
        // A known hit summary of a subtree that takes presses says whether an enabled group is here
        // (presses ask this of the path down to what they hit, whose summaries the raycast knows).
        const uint8_t s = o->knownHitSummary();
        if ((s & (GameObject::kHitTarget | GameObject::kHitTargetBelow)) && !(s & GameObject::kHitGroup))
            continue;
        if (auto* g = o->GetComponent<CanvasGroup>(); g && g->enabled() && !g->interactable) return false;
    }
    return true;
}

}  // namespace engine
