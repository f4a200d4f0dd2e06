#pragma once
// The root of a drawn tree. Its CanvasScaler sizes it from a reference resolution: the scale blends
// between matching the width (0) and the height (1) logarithmically, as engines do.
#include <span>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/rect_transform.h"

namespace engine {

class Engine;
class GameObject;

class Canvas : public Component {
public:
    int sortingOrder = 0;  // higher draws on top and takes presses first
    // Sizes the canvas object for a screen of this many pixels (runners call it before drawing and
    // before routing presses).
    void Fit(int screenWidth, int screenHeight);
    float scaleFactor() const { return scaleFactor_; }
    // Fits the canvas and the objects scaled to fit in it, then arranges its layout groups and keeps
    // its scroll views in range.
    void Layout(int screenWidth, int screenHeight);
    // The same for several canvases at once, in one sweep over the engine's live layouts.
    static void Layout(Engine& engine, std::span<Canvas* const> canvases, int screenWidth, int screenHeight);
    // The enabled canvases on active roots in drawing order: by sorting order, then root order.
    static std::vector<Canvas*> ActiveCanvases(Engine& engine);
    // The same into a list the caller keeps (presses and frames ask for it often).
    static void ActiveCanvases(Engine& engine, std::vector<Canvas*>& out);

protected:
    void Awake() override;

private:
    float scaleFactor_ = 1;
};

// The live (enabled and active) layout groups and scroll views of an engine, kept by their own
// enable and disable hooks.
struct LiveLayouts {
    std::vector<class LayoutGroup*> groups;
    std::vector<class ScrollRect*> scrolls;
    std::vector<class ScaleToFit*> fitters;
    static LiveLayouts& Of(Engine& engine);
    // Where they sit, in list order: each followed by its object and that object's ancestors. A
    // subtree moved whole between objects that arrange nothing changes no layout version, but a
    // layout in it now arranges in another place.
    void Places(std::vector<const void*>& out) const;

private:
    friend class Canvas;
    // The enabled canvases on active roots, in root order, as of a layout version: only the roots and
    // their components decide them, and both bump it.
    std::vector<Canvas*> onRoots_;
    uint64_t onRootsVersion_ = ~0ull;
    // A layout pass's lists of what it arranges, by depth, kept to reuse their storage.
    std::vector<std::pair<int, ScaleToFit*>> fitting_;
    std::vector<std::pair<int, LayoutGroup*>> arranging_;
    std::vector<ScrollRect*> clamping_;
};

class CanvasScaler : public Component {
public:
    Vec2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 0.5f;
    // Keeps the whole reference resolution on the canvas: where the weight would leave fewer units
    // than it on either side (a screen of another shape), the canvas scales further down until both
    // fit, and the extra units go to the other side. A layout made for the reference then fits any
    // window whole, stretching where it is anchored to the edges.
    bool keepReference = false;
    // The canvas scale for a screen of this size.
    float ScaleFor(int screenWidth, int screenHeight) const;
};

// Multiplies the alpha of everything below it; can stop presses to its subtree.
class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool blocksRaycasts = true;
    bool interactable = true;

    // The product of the enabled groups' alphas at and above `obj`.
    static float AlphaAt(const GameObject* obj);
    // Whether every enabled group at and above `obj` lets its controls be used.
    static bool AllowsInteraction(const GameObject* obj);
    HitPart hitPart() const override { return HitPart::Group; }
};

// Clips everything below it to its rectangle (scroll views).
class RectMask : public Component {
public:
    HitPart hitPart() const override { return HitPart::Mask; }
};

}  // namespace engine
