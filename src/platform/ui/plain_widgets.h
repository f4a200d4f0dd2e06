#pragma once
// Plain widgets for the platform's own panels (the gallery's chooser, the notification prompt, the
// advert view), which have no game look to borrow: boxes, filled shapes, labels and pill buttons. The
// game's scene kit builds its look on the same boxes, shapes and labels.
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
// One line of text on `obj`, never wrapped; whether it shrinks to fit is the caller's to set. Every
// label of the app is written by this one, the game's scene kit's too.
Text* Label(GameObject* obj, const std::string& text, int size, Color32 color, bool bold, TextAnchor align);
// A plain label that shrinks to fit its box, as the platform's own panels have them.
Text* FittedLabel(GameObject* obj, const std::string& text, int size, Color32 color, TextAnchor align);
// A pill-shaped button with its caption in "Text".
Button* Action(GameObject* parent, const std::string& name, const std::string& text, Vec2 anchor, Vec2 pos,
               Vec2 size, Color32 color, Color32 ink);

}  // namespace engine::plain
