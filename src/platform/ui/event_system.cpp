#include "platform/ui/event_system.h"

#include <cmath>

#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "platform/ui/scroll_rect.h"

namespace engine {

namespace {
template <typename C>
C* EnabledOn(const GameObject* o) {
    auto* t = o->GetComponent<C>();
    return t && t->enabled() ? t : nullptr;
}

ScrollRect* FindScroll(GameObject* hit) {
    for (GameObject* o = hit; o; o = o->parent())
        if (auto* s = EnabledOn<ScrollRect>(o)) return s;
    return nullptr;
}

bool Within(const GameObject* o, const GameObject* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

// What presses can find in `o`'s subtree (its hit summary), or 0 when it is hidden, being
// destroyed or holds nothing that takes presses.
uint8_t PressableIn(const GameObject* o) {
    if (!o->activeSelf() || o->destroyed()) return 0;
    const uint8_t s = o->HitSummary();
    return s & (GameObject::kHitTarget | GameObject::kHitTargetBelow) ? s : 0;
}

// The topmost object under `p` in the subtree of `o`, whose summary is `s`: children draw over
// their parent and later siblings over earlier ones, so they are tried first. Subtrees with
// nothing that takes presses are passed over without working out their rectangles.
GameObject* HitTest(GameObject* o, uint8_t s, Vec2 p, const GameObject::Frame& parentFrame) {
    if (s & GameObject::kHitGroup)
        if (auto* g = EnabledOn<CanvasGroup>(o); g && !g->blocksRaycasts) return nullptr;
    const GameObject::Frame frame = o->FrameWithin(parentFrame);
    const bool inside = frame.World().Contains(p);
    if ((s & GameObject::kHitMask) && !inside) return nullptr;
    if (s & GameObject::kHitTargetBelow) {
        auto& kids = o->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            GameObject* child = it->get();
            const uint8_t below = PressableIn(child);
            if (!below) continue;
            // A target with nothing below it, no group and no mask (a board's cells) is hit where its
            // rectangle is: tested here, without a call for each.
            if (below == (GameObject::kHitKnown | GameObject::kHitTarget)) {
                if (child->FrameWithin(frame).World().Contains(p)) return child;
                continue;
            }
            if (GameObject* hit = HitTest(child, below, p, frame)) return hit;
        }
    }
    return (s & GameObject::kHitTarget) && inside ? o : nullptr;
}
}  // namespace

struct EventSystem::Control {
    GameObject* obj = nullptr;
    Button* button = nullptr;
    InputField* field = nullptr;
    bool Usable() const {
        if (button) return button->IsInteractable();
        return field && field->interactable && CanvasGroup::AllowsInteraction(obj);
    }
};

EventSystem::Control EventSystem::FindControl(GameObject* hit) {
    for (GameObject* o = hit; o; o = o->parent()) {
        Control c{o, EnabledOn<Button>(o), EnabledOn<InputField>(o)};
        if (c.button || c.field) return c;
    }
    return {};
}

EventSystem& EventSystem::Install(Engine& engine) {
    if (auto* existing = Get(engine)) return *existing;
    std::shared_ptr<EventSystem> events(new EventSystem(engine));
    engine.SetService<EventSystem>(events);
    EventSystem* raw = events.get();
    engine.AddSystem([raw] { raw->ProcessFrame(); });
    return *raw;
}

EventSystem* EventSystem::Get(Engine& engine) {
    return engine.GetService<EventSystem>();
}

GameObject* EventSystem::Alive(const Ref<GameObject>& obj) {
    GameObject* target = obj.get();
    return target && !target->destroyed() ? target : nullptr;
}

GameObject* EventSystem::currentSelectedGameObject() const {
    return Alive(selected_);
}

void EventSystem::SetSelectedGameObject(GameObject* obj) {
    selected_ = obj;
}

InputField* EventSystem::focusedField() const {
    InputField* field = focused_.get();
    if (!field || !Alive(field->gameObject())) return nullptr;
    return field->focused() && !field->destroyed() ? field : nullptr;
}

void EventSystem::FieldFocused(InputField* field) {
    if (InputField* old = focusedField(); old && old != field) old->Unfocus();
    focused_ = field;
}

GameObject* EventSystem::Raycast(Vec2 screenPoint) {
    std::vector<Canvas*>& canvases = canvases_;
    Canvas::ActiveCanvases(engine_, canvases);
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it)
        if (const uint8_t s = PressableIn((*it)->gameObject()))
            if (GameObject* hit =
                    HitTest((*it)->gameObject(), s, screenPoint, GameObject::ScreenFrame(engine_)))
                return hit;
    return nullptr;
}

void EventSystem::PrepareLayout() {
    // Layout depends on the tree's shape where it reads it, on where the layouts sit and on the
    // screen: skip it while none of them changed.
    LayoutKey key{engine_.layoutVersion, engine_.input.screenWidth, engine_.input.screenHeight};
    LiveLayouts::Of(engine_).Places(places_);
    if (key == laidOut_ && places_ == laidOutPlaces_) return;
    laidOut_ = key;
    laidOutPlaces_.swap(places_);
    Canvas::ActiveCanvases(engine_, canvases_);
    Canvas::Layout(engine_, canvases_, engine_.input.screenWidth, engine_.input.screenHeight);
}

void EventSystem::ProcessFrame() {
    Input& in = engine_.input;
    // Layout only matters for finding what is under the pointer; frames without pointer input
    // skip it, so idle headless frames stay cheap.
    if (!in.pointerEvents.empty() || in.wheelDelta != 0) PrepareLayout();
    // A handler may start a scene load or change the input; walk a copy.
    auto events = in.pointerEvents;
    for (const PointerEvent& e : events) {
        switch (e.phase) {
            case PointerPhase::Down:
                PointerDown(e.position);
                break;
            case PointerPhase::Move:
                PointerMove(e.position);
                break;
            case PointerPhase::Up:
                PointerUp(e.position);
                break;
        }
    }
    if (in.wheelDelta != 0)
        if (ScrollRect* s = FindScroll(Raycast(in.pointerPosition)))
            s->ScrollBy(-in.wheelDelta * s->wheelStep);
    if (InputField* field = focusedField(); field && field->gameObject()->activeInHierarchy()) {
        if (!in.typedText.empty()) field->Type(in.typedText);
        for (int i = 0; i < in.backspaces; ++i) field->Backspace();
        if (in.submit) field->Unfocus();
    }
}

void EventSystem::PointerDown(Vec2 p) {
    GameObject* hit = Raycast(p);
    PressOn(FindControl(hit), p);
    // The press becomes a drag of the scroll view under it if the pointer moves far enough.
    ScrollRect* scroll = FindScroll(hit);
    dragScroll_ = scroll ? scroll->gameObject() : nullptr;
}

void EventSystem::PressOn(const Control& control, Vec2 p) {
    ReleasePress();
    if (InputField* field = focusedField(); field && field != control.field) field->Unfocus();

    dragScroll_ = nullptr;
    dragging_ = false;
    pressPosition_ = lastPointer_ = p;

    // Selection follows presses: a usable control becomes selected, anything else clears it.
    if (!control.obj || !control.Usable()) {
        SetSelectedGameObject(nullptr);
        return;
    }
    SetSelectedGameObject(control.obj);
    pressed_ = control.obj;
    if (Button* b = control.button) {
        b->pressed_ = true;
        if (b->pressScale) {
            b->restScale_ = control.obj->rect.localScale;
            control.obj->rect.localScale = b->restScale_ * Button::kPressedScale;
        }
    }
}

void EventSystem::PointerMove(Vec2 p) {
    GameObject* scrollObj = Alive(dragScroll_);
    ScrollRect* scroll = scrollObj ? EnabledOn<ScrollRect>(scrollObj) : nullptr;
    if (!scroll || !scrollObj->activeInHierarchy()) return;
    if (!dragging_) {
        Vec2 d = p - pressPosition_;
        if (std::hypot(d.x, d.y) < kDragThreshold) return;
        // The press became a drag: the scroll view takes it and nothing gets clicked.
        dragging_ = true;
        ReleasePress();
        lastPointer_ = p;
        return;
    }
    scroll->DragBy(p - lastPointer_);
    lastPointer_ = p;
}

void EventSystem::PointerUp(Vec2 p) {
    ReleaseAt(p, nullptr);
}

void EventSystem::ReleaseAt(Vec2 p, GameObject* hit) {
    GameObject* pressedObj = Alive(pressed_);
    ReleasePress();
    dragScroll_ = nullptr;
    if (!pressedObj || dragging_) return;
    // Looked up after the press shrink is undone, so a release near the edge still counts.
    Control control = FindControl(hit ? hit : Raycast(p));
    if (control.obj != pressedObj || !control.Usable() || !pressedObj->activeInHierarchy()) return;
    if (control.button) {
        control.button->onClick.Invoke();
    } else if (control.field) {
        control.field->Focus();
    }
}

void EventSystem::ReleasePress() {
    GameObject* obj = Alive(pressed_);
    pressed_ = nullptr;
    if (!obj) return;
    auto release = [obj](Button* b) {
        b->pressed_ = false;
        if (b->pressScale) obj->rect.localScale = b->restScale_;
    };
    // A press holds down one button, the first on its object: that one, unless it was destroyed since.
    if (Button* first = obj->GetComponent<Button>(); first && first->pressed_) return release(first);
    for (auto& c : obj->components())
        if (auto* b = CastComponent<Button>(c.get()); b && b->pressed_) release(b);
}

bool EventSystem::Click(GameObject* target, std::string* why) {
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    if (!target || target->destroyed()) return fail("nothing to press");
    if (!target->activeInHierarchy()) return fail("not active");
    PrepareLayout();
    Vec2 centre = target->WorldRect().Center();
    GameObject* hit = Raycast(centre);
    if (!hit) return fail("nothing to press");
    // A hit on an ancestor means the target itself shows nothing that takes presses.
    if (Within(target, hit) && hit != target) return fail("nothing to press");
    if (!Within(hit, target)) return fail("covered by " + hit->path());
    Control control = FindControl(hit);
    if (!control.obj || !Within(control.obj, target)) return fail("nothing to press");
    if (!control.Usable()) return fail("not interactable");
    // The press and the release land where the check just looked; released at once, it can't
    // become a drag.
    PressOn(control, centre);
    ReleaseAt(centre, hit);
    return true;
}

}  // namespace engine
