#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/scroll_rect.h"

namespace engine {

namespace {
// Collects the enabled layout groups (in tree order) and scroll views of active objects.
void Collect(GameObject* o, std::vector<LayoutGroup*>& groups, std::vector<ScrollRect*>& scrolls) {
    if (!o->activeSelf() || o->destroyed()) return;
    if (auto* g = o->GetComponent<LayoutGroup>(); g && g->enabled()) groups.push_back(g);
    if (auto* s = o->GetComponent<ScrollRect>(); s && s->enabled()) scrolls.push_back(s);
    for (auto& child : o->children()) Collect(child.get(), groups, scrolls);
}
}  // namespace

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

void Canvas::Layout(int screenWidth, int screenHeight) {
    Fit(screenWidth, screenHeight);
    std::vector<LayoutGroup*> groups;
    std::vector<ScrollRect*> scrolls;
    Collect(gameObject(), groups, scrolls);
    // Outer groups first hand their children the widths; then inner groups first, so that a
    // group fitting its content has its size before the group around it places it.
    for (LayoutGroup* g : groups) g->Arrange();
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) (*it)->Arrange();
    for (ScrollRect* s : scrolls) s->Clamp();
}

std::vector<Canvas*> Canvas::ActiveCanvases(Engine& engine) {
    std::vector<Canvas*> out;
    for (auto& root : engine.roots()) {
        if (!root->activeSelf() || root->destroyed()) continue;
        if (auto* c = root->GetComponent<Canvas>(); c && c->enabled()) out.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return out;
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
    return std::exp2(logW + (logH - logW) * m);
}

float CanvasGroup::AlphaAt(const GameObject* obj) {
    float alpha = 1;
    for (const GameObject* o = obj; o; o = o->parent())
        if (auto* g = o->GetComponent<CanvasGroup>(); g && g->enabled()) alpha *= g->alpha;
    return alpha;
}

bool CanvasGroup::AllowsInteraction(const GameObject* obj) {
    for (const GameObject* o = obj; o; o = o->parent())
        if (auto* g = o->GetComponent<CanvasGroup>(); g && g->enabled() && !g->interactable) return false;
    return true;
}

}  // namespace engine
