/*
 * Builds the common dialog frame and derives the names of its opening and closing controls from
 * the panel's field. The frame is made hidden, callers add content to its box, and visibility is
 * then switched on the cover alone.
 */
#include "profile/dialog_kit.h"

#include <cctype>

namespace Morvane::dialog {

using namespace kit;

namespace {

constexpr float kCloseSide = 56;

std::string Raised(const std::string& field) {
    std::string name = field;
    // The cast matters: toupper is undefined for a negative char, which a non-ASCII byte can be.
    if (!name.empty()) name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

}  // namespace

Dialog Build(GameObject* canvas, const std::string& field, const std::string& title, Vec2 size,
             std::function<void()> onClose) {
    Dialog d;
    d.panel = Fill(canvas, field);
    Shape(d.panel, kScrim, 0, true);
    d.box = Box(d.panel, "Dialog", {0.5f, 0.5f}, {0, 0}, size);
    Shape(d.box, kPanel, 28, true);
    GameObject* band = Box(d.box, "TitleBar", {0.5f, 1}, {0, 0}, {size.x, kTitleHeight});
    Shape(band, kPanelRaised, 28);
    // Squares off the band's lower corners, so only the dialog's top is round.
    Shape(Box(band, "Edge", {0.5f, 0}, {0, 0}, {size.x, 28}), kPanelRaised);
    // Room for the close button is taken off both sides to keep the title centred: a 1040 wide
    // dialog leaves 1040 - 2 * 80 = 880.
    TextOn(Box(band, "Title", {0.5f, 0.5f}, {0, 0}, {size.x - 2 * (kCloseSide + 24), kTitleHeight}), title,
           32, kGold);
    GameObject* panel = d.panel;
    // `onClose` runs while the panel is still active, and an empty one is skipped.
    d.close = ActionButton(d.box, CloseName(field), "\u00D7", {1, 1}, {-8, -8}, {kCloseSide, kCloseSide},
                           kFaint, [panel, onClose = std::move(onClose)] {
                               if (onClose) onClose();
                               panel->SetActive(false);
                           });
    d.close->gameObject()->Find("Text")->GetComponent<engine::Text>()->fontSize = 40;
    d.panel->SetActive(false);
    return d;
}

std::string OpenName(const std::string& field) {
    return "Open" + Raised(field);
}

std::string CloseName(const std::string& field) {
    return "Close" + Raised(field);
}

void Show(GameObject* panel) {
    if (panel) panel->SetActive(true);
}

bool Shown(const GameObject* panel) {
    return panel && panel->activeSelf();
}

// `y` counts downwards, hence the minus sign. The width comes from the box's own size less 64, so
// a 1040 wide box gives 976; the box needs its size set beforehand.
engine::Text* Line(GameObject* box, const std::string& name, const std::string& text, float y, float height,
                   int fontSize, engine::Color32 color, bool bold) {
    GameObject* obj = Box(box, name, {0.5f, 1}, {0, -y}, {box->rect.sizeDelta.x - 64, height});
    engine::Text* label = TextOn(obj, text, fontSize, color, bold);
    label->wrap = true;
    return label;
}

}  // namespace Morvane::dialog
