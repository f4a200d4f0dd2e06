#pragma once
// Plain widgets for the platform's own panels (the gallery's chooser, the notification prompt), which
// have no game look to borrow: boxes, filled shapes, labels and pill buttons.
#include <string>

#include "platform/core/game_object.h"
#include "platform/ui/button.h"
#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace engine::plain {

// A child placed by one anchor point, its position from there and its size.
GameObject* Place(GameObject* parent, const std::string& name, Vec2 anchor, Vec2 pos, Vec2 size);
// A rounded colour fill; `presses` makes it take the presses that land on it.
Image* Fill(GameObject* obj, Color32 color, float radius, bool presses);
// One line of text that shrinks to fit.
Text* Label(GameObject* obj, const std::string& text, int size, Color32 color, TextAnchor align);
// A pill-shaped button with its caption in "Text".
Button* Action(GameObject* parent, const std::string& name, const std::string& text, Vec2 anchor, Vec2 pos,
               Vec2 size, Color32 color, Color32 ink);

}  // namespace engine::plain
