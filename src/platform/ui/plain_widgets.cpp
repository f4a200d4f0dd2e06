/*
 * Creates child objects and puts ready-set image, text and button components on them. Action is
 * composed of Place, Fill and FittedLabel, and FittedLabel of Label, so a change to one of the
 * small helpers reaches the buttons too.
 */
#include "platform/ui/plain_widgets.h"

namespace engine::plain {

GameObject* Place(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size) {
    GameObject* obj = parent->CreateChild(name);
    obj->rect.Anchor(anchor, pos, size);
    return obj;
}

Image* Fill(GameObject* obj, Color32 color, float radius, bool presses) {
    auto* image = obj->AddComponent<Image>();
    image->color = color;
    image->cornerRadius = radius;
    image->SetRaycastTarget(presses);
    return image;
}

// Rich text keeps its default of on, so style tags inside `text` take effect.
Text* Label(GameObject* obj, const std::string& text, int size, Color32 color, bool bold, TextAnchor align) {
    auto* label = obj->AddComponent<Text>();
    label->text = text;
    label->fontSize = size;
    label->color = color;
    label->bold = bold;
    label->alignment = align;
    label->wrap = false;
    return label;
}

Text* FittedLabel(GameObject* obj, const std::string& text, int size, Color32 color, TextAnchor align) {
    Text* label = Label(obj, text, size, color, false, align);
    label->bestFit = true;
    return label;
}

Button* Action(GameObject* parent, const std::string& name, const std::string& text, Vec2 anchor, Vec2 pos,
               Vec2 size, Color32 color, Color32 ink) {
    GameObject* obj = Place(parent, name, anchor, pos, size);
    // A radius of half the height rounds the ends fully: 30 for a button 60 high.
    Fill(obj, color, size.y / 2, true);
    GameObject* caption = obj->CreateChild("Text");
    caption->rect.StretchFull();
    // The caption starts at 0.42 of the height, 25 for a button 60 high, and shrinks from there.
    FittedLabel(caption, text, int(size.y * 0.42f), ink, TextAnchor::MiddleCenter);
    return obj->AddComponent<Button>();
}

}  // namespace engine::plain
