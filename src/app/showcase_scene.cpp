/*
 * Creates the scene's object tree in one pass and wires it to a ShowcaseScreen on the root. Small
 * helpers place, paint and label objects; the Build functions combine them and store in the screen
 * the pointers it changes later. Callbacks capture that screen as a raw pointer, so it must live
 * as long as the buttons and the field that call it. Siblings draw in the order they are created,
 * so moving a block can put it above or beneath another.
 */
#include "app/showcase_scene.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "app/showcase_screen.h"
#include "platform/core/engine.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/particle_burst.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/text.h"

namespace Morvane {

namespace {

using engine::Color32;
using engine::GameObject;
using engine::TextAnchor;
using engine::Vec2;

// Also painted on the dial's hole and on the loading cover: the hole passes for an opening only
// while it matches the backdrop, and the cover hides the controls only while alpha stays 255.
constexpr Color32 kBackground{22, 28, 48, 255};
constexpr Color32 kSurface{34, 43, 72, 255};
constexpr Color32 kRowA{46, 58, 96, 255};
constexpr Color32 kRowB{40, 51, 86, 255};
constexpr Color32 kAccent{64, 132, 255, 255};
constexpr Color32 kGreen{52, 170, 110, 255};
constexpr Color32 kGold{255, 196, 64, 255};
constexpr Color32 kPink{230, 90, 140, 255};
constexpr Color32 kLight{226, 232, 246, 255};
constexpr Color32 kMuted{150, 162, 196, 255};
constexpr Color32 kPaper{246, 247, 252, 255};
constexpr Color32 kInk{28, 32, 48, 255};

// A child placed by its top-left corner, `x` right and `y` down from the parent's top-left corner, with
// its pivot in the middle so that scaling (presses, the pulse) stays centred.
GameObject* Place(GameObject* parent, std::string name, float x, float y, float w, float h) {
    GameObject* obj = parent->CreateChild(std::move(name));
    obj->rect.anchorMin = obj->rect.anchorMax = {0, 1};
    obj->rect.pivot = {0.5f, 0.5f};
    obj->rect.sizeDelta = {w, h};
    // The position is that of the pivot, here the centre, and y grows upwards, hence the half
    // sizes and the minus. The counter, at 60, 120 and 260 by 72, gets (190, -156).
    obj->rect.anchoredPosition = {x + w / 2, -(y + h / 2)};
    return obj;
}

// A child filling the parent, less `inset` on every side.
GameObject* Fill(GameObject* parent, std::string name, float inset = 0) {
    GameObject* obj = parent->CreateChild(std::move(name));
    obj->rect.StretchFull();
    // With stretched anchors the size is an offset from the parent's, so the inset counts twice:
    // 16 inside the 580 by 72 name field gives -32 and leaves 548 by 40.
    obj->rect.sizeDelta = {-2 * inset, -2 * inset};
    return obj;
}

// Returns the image so that callers can go on to give it a sprite or a fill; a radius of 0 keeps
// the corners square.
engine::Image* Paint(GameObject* obj, Color32 color, float radius = 0) {
    auto* image = obj->AddComponent<engine::Image>();
    image->color = color;
    image->cornerRadius = radius;
    return image;
}

engine::Text* Label(GameObject* obj, std::string text, int size, Color32 color, bool bold = false,
                    TextAnchor alignment = TextAnchor::MiddleCenter) {
    auto* label = obj->AddComponent<engine::Text>();
    label->text = std::move(text);
    label->fontSize = size;
    label->color = color;
    label->bold = bold;
    label->alignment = alignment;
    return label;
}

// The caption sits on a child named "Label", and BuildShowcaseScene finds the toggle's text by
// that name, so the two must change together.
engine::Button* MakeButton(GameObject* parent, std::string name, float x, float y, float w, float h,
                           Color32 color, std::string caption) {
    GameObject* obj = Place(parent, std::move(name), x, y, w, h);
    Paint(obj, color, 14);
    auto* button = obj->AddComponent<engine::Button>();
    Label(Fill(obj, "Label"), std::move(caption), 28, engine::colors::White, true);
    return button;
}

// A white disc with a soft edge, made in code so the scene needs no picture files.
engine::SpriteRef Disc() {
    constexpr int kSide = 128;
    auto texture = engine::Texture::Create(kSide, kSide);
    const float r = kSide / 2.0f;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Distance from the pixel's centre to the texture's centre, hence the halves. Alpha
            // falls from 1 to 0 over the last unit before the radius: pixel (127, 64) lies about
            // 63.5 out and comes out half opaque, while the corner, about 90 out, clamps to 0.
            float d = std::hypot(x + 0.5f - r, y + 0.5f - r);
            float a = std::clamp(r - d, 0.f, 1.f);
            uint8_t* px = &texture->rgba[size_t(y * kSide + x) * 4];
            // White throughout, even where transparent, so one disc serves the dial, its back and
            // its hole, each coloured by its own image.
            px[0] = px[1] = px[2] = 255;
            px[3] = uint8_t(a * 255);
        }
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->name = "disc";
    sprite->texture = texture;
    return sprite;
}

engine::AnimationClip PulseClip() {
    engine::AnimationClip clip;
    clip.length = 1.2f;
    clip.loop = true;
    // In every track the last key repeats the first at the clip's full length, so the loop
    // restarts without a jump.
    clip.scaleX.keys = {{0, 1}, {0.6f, 1.12f}, {1.2f, 1}};
    // Copies the keys, so it has to follow the line that sets them; the square then grows evenly
    // both ways.
    clip.scaleY = clip.scaleX;
    clip.rotation.keys = {{0, -4}, {0.6f, 4}, {1.2f, -4}};
    clip.alpha.keys = {{0, 1}, {0.6f, 0.7f}, {1.2f, 1}};
    return clip;
}

void BuildList(GameObject* root) {
    Label(Place(root, "ListTitle", 680, 96, 540, 40), "A scrolling list", 26, kMuted, true,
          TextAnchor::MiddleLeft);
    GameObject* list = Place(root, "List", 680, 140, 540, 520);
    Paint(list, kSurface, 12);
    list->AddComponent<engine::RectMask>();
    auto* scroll = list->AddComponent<engine::ScrollRect>();

    GameObject* content = list->CreateChild("Content");
    // Anchored along the list's top edge with the pivot at the top: the content takes the list's
    // width and grows downwards, so the first row stays at the top whatever the height.
    content->rect.anchorMin = {0, 1};
    content->rect.anchorMax = {1, 1};
    content->rect.pivot = {0.5f, 1};
    content->rect.sizeDelta = {0, 0};
    auto* column = content->AddComponent<engine::VerticalLayoutGroup>();
    column->padding = {10, 10, 10, 10};
    column->spacing = 6;
    column->childHeight = 48;
    // The height comes from the rows, not from the zero size above: 30 rows of 48, 29 gaps of 6
    // and 20 of padding make 1634, against 520 visible, which is what gives the list something to
    // scroll.
    column->fitContent = true;
    scroll->content = content;

    for (int i = 1; i <= 30; ++i) {
        GameObject* row = content->CreateChild("Row" + std::to_string(i));
        Paint(row, i % 2 ? kRowA : kRowB, 8);
        GameObject* text = Fill(row, "Label");
        // Replaces the size set by Fill to keep 16 free at the left and right only; an inset would
        // also take from the row's height.
        text->rect.sizeDelta = {-32, 0};
        Label(text, "Row " + std::to_string(i), 24, kLight, false, TextAnchor::MiddleLeft);
    }
}

GameObject* BuildPanel(GameObject* root, ShowcaseScreen* screen) {
    GameObject* panel = Place(root, "Panel", 700, 250, 500, 300);
    Paint(panel, kPaper, 18);
    Label(Place(panel, "Title", 30, 24, 440, 48), "A panel", 34, kInk, true);
    auto* body = Label(Place(panel, "Body", 30, 84, 440, 110),
                       "Toggle hides it again, and so does the back key (Escape).", 24, kInk);
    body->wrap = true;
    // Closes through the screen rather than by hiding the panel directly, so that the toggle's
    // caption changes back as well.
    MakeButton(panel, "Close", 150, 212, 200, 64, kAccent, "Close")->onClick.AddListener([screen] {
        screen->ShowPanel(false);
    });
    // Hidden from the start, to agree with the toggle's first caption, "Show panel".
    panel->SetActive(false);
    return panel;
}

void BuildLoading(GameObject* root, ShowcaseScreen* screen) {
    GameObject* loading = Fill(root, "Loading");
    Paint(loading, kBackground);  // opaque and pressable: nothing below takes a press while loading
    screen->loading = loading;
    GameObject* bar = loading->CreateChild("Bar");
    bar->rect.Anchor({0.5f, 0.5f}, {0, -20}, {600, 28});
    Paint(bar, kSurface, 14);
    auto* fill = Paint(Fill(bar, "Fill"), kAccent);
    fill->type = engine::Image::Type::Filled;
    fill->fillMethod = engine::Image::FillMethod::Horizontal;
    // Starts empty, in step with the "Loading 0%" below; ShowcaseScreen::Load moves both from here
    // on.
    fill->fillAmount = 0;
    screen->loadingFill = fill;
    GameObject* label = loading->CreateChild("Label");
    label->rect.Anchor({0.5f, 0.5f}, {0, 40}, {600, 48});
    screen->loadingLabel = Label(label, "Loading 0%", 30, kLight, true);
}

}  // namespace

void BuildShowcaseScene(engine::Engine& engine) {
    GameObject* root = engine.Create("Showcase");
    root->AddComponent<engine::Canvas>();
    root->AddComponent<engine::CanvasScaler>();
    // Added before any control, because the callbacks below capture this pointer.
    auto* screen = root->AddComponent<ShowcaseScreen>();

    Paint(Fill(root, "Background"), kBackground);
    Label(Place(root, "Title", 40, 24, 1200, 56), "Velmora engine showcase", 40, kLight, true);

    // The counter and its burst.
    auto* counter = MakeButton(root, "Counter", 60, 120, 260, 72, kAccent, "Press me");
    counter->onClick.AddListener([screen] { screen->OnCounter(); });
    auto* burst = counter->gameObject()->CreateChild("Burst")->AddComponent<engine::ParticleBurst>();
    burst->gameObject()->rect.sizeDelta = {0, 0};
    // The burst waits for a call to Play, which comes on each press of the counter and once when
    // loading ends.
    burst->playOnEnable = false;
    burst->count = 32;
    burst->speed = 320;
    burst->size = 12;
    burst->palette = {kGold, engine::colors::White, kPink};
    screen->burst = burst;
    // The first text comes from the same function as the later ones, so the wording is kept in one
    // place.
    screen->counterLabel = Label(Place(root, "CounterLabel", 340, 120, 300, 72),
                                 ShowcaseScreen::CounterText(0), 28, kLight, false, TextAnchor::MiddleLeft);

    // The name field and its greeting.
    GameObject* fieldObj = Place(root, "NameField", 60, 224, 580, 72);
    Paint(fieldObj, kPaper, 10);
    auto* field = fieldObj->AddComponent<engine::InputField>();
    field->characterLimit = 24;
    // Text and placeholder fill the same inset rectangle with the same size and alignment, so
    // typed text starts exactly where the prompt stood.
    field->textComponent = Label(Fill(fieldObj, "Text", 16), "", 28, kInk, false, TextAnchor::MiddleLeft);
    field->textComponent->wrap = false;
    field->placeholder = Label(Fill(fieldObj, "Placeholder", 16), "Type your name…", 28, kMuted, false,
                               TextAnchor::MiddleLeft);
    field->onValueChanged = [screen](const std::string& name) { screen->OnNameChanged(name); };
    screen->greeting = Label(Place(root, "Greeting", 60, 304, 580, 48), ShowcaseScreen::GreetingText(""), 28,
                             kGold, false, TextAnchor::MiddleLeft);

    auto* toggle = MakeButton(root, "Toggle", 60, 384, 260, 72, kGreen, "Show panel");
    toggle->onClick.AddListener([screen] { screen->OnToggle(); });
    screen->toggleLabel = toggle->gameObject()->Find("Label")->GetComponent<engine::Text>();

    // The dial: a gold disc filled radially from the top, with a hole and the percentage in it.
    auto disc = Disc();
    // Same rectangle as the dial and created before it, so this darker disc shows wherever the
    // gold has not yet reached.
    GameObject* dialBack = Place(root, "DialBack", 60, 490, 170, 170);
    Paint(dialBack, kSurface)->sprite = disc;
    GameObject* dialObj = Place(root, "Dial", 60, 490, 170, 170);
    auto* dial = Paint(dialObj, kGold);
    dial->sprite = disc;
    dial->type = engine::Image::Type::Filled;
    dial->fillMethod = engine::Image::FillMethod::Radial360;
    dial->fillOrigin = 2;
    dial->fillAmount = 0;
    screen->dial = dial;
    // A child of the dial, so it draws over the gold: 124 across within 170 leaves a ring 23 wide.
    GameObject* hole = dialObj->CreateChild("Hole");
    hole->rect.Anchor({0.5f, 0.5f}, {0, 0}, {124, 124});
    Paint(hole, kBackground)->sprite = disc;
    screen->dialLabel = Label(Fill(hole, "Label"), "0%", 30, kLight, true);

    GameObject* pulse = Place(root, "Pulse", 300, 510, 130, 130);
    Paint(pulse, kPink, 20);
    Label(Fill(pulse, "Label"), "pulse", 28, engine::colors::White, true);
    auto* animation = pulse->AddComponent<engine::Animation>();
    animation->AddClip("pulse", PulseClip());
    // Picks the clip by name, so it must match the name given to AddClip.
    animation->playAutomatically = "pulse";

    BuildList(root);
    Label(Place(root, "Hint", 40, 672, 1200, 36),
          "Mouse or touch presses, the wheel or a drag scrolls the list, Escape closes the panel", 20,
          kMuted);

    // Last, so they draw over the rest: the panel, then the loading cover.
    screen->panel = BuildPanel(root, screen);
    BuildLoading(root, screen);
}

}  // namespace Morvane
