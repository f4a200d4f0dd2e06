#include "game/card_showcase_scene.h"

#include <algorithm>

#include "cards/cards.h"
#include "platform/core/engine.h"
#include "platform/services/assets.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "profile/do_not_destroy.h"
#include "profile/game_manager.h"
#include "profile/scene_kit.h"

namespace Morvane {

using engine::Vec2;

namespace {

constexpr engine::Color32 kBackground{18, 24, 44, 255};
constexpr engine::Color32 kShadow{0, 0, 0, 200};

// A card face: the suit picture with the rank label over it in the suit colour, lifted off the tile
// by a dark shadow so it reads at any size.
void CardFace(GameManager& cards, engine::Assets* assets, GameObject* parent, const std::string& card,
              Vec2 anchor, Vec2 pos, float side) {
    GameObject* face = kit::Box(parent, card, anchor, pos, {side, side});
    auto* picture = face->AddComponent<engine::Image>();
    if (assets) picture->sprite = assets->Sprite(DoNotDestroy::SuitPicturePath(SuitIndex(card)));
    picture->preserveAspect = true;
    int fontSize = int(side * 0.42f);
    float drop = std::max(2.0f, side * 0.02f);
    kit::Label(face, "Shadow", cards.CardNumber(card, false), fontSize, kShadow)
        ->gameObject()
        ->rect.anchoredPosition = {drop, -drop};
    kit::Label(face, "Number", cards.CardNumber(card, false), fontSize, cards.NumberColor(card));
}

}  // namespace

void BuildCardShowcaseScene(engine::Engine& engine) {
    auto* assets = engine.GetService<engine::Assets>();
    GameObject* root = engine.Create("CardShowcase");
    root->AddComponent<engine::Canvas>();
    root->AddComponent<engine::CanvasScaler>();
    // The card operations are stateless; a bare GameManager lends them.
    auto* cards = root->AddComponent<GameManager>();

    GameObject* background = kit::Box(root, "Background", {0.5f, 0.5f}, {0, 0}, {0, 0});
    background->rect.StretchFull();
    background->AddComponent<engine::Image>()->color = kBackground;

    GameObject* title = kit::Box(root, "Title", {0.5f, 1}, {0, -16}, {1200, 48});
    kit::Label(title, "Text", "Cards and avatars", 34, engine::colors::White);

    // The four suits large, as a claimed hand shows them.
    const char* large[] = {"Spade_1", "Club_10", "Heart_12", "Diamond_13"};
    for (int i = 0; i < 4; ++i)
        CardFace(*cards, assets, root, large[i], {0.5f, 1}, {-390.0f + 260.0f * i, -80}, 220);

    // Every rank small, about the size of a board cell on a phone.
    GameObject* row = kit::Box(root, "Ranks", {0.5f, 0.5f}, {0, -60}, {1240, 84});
    for (int rank = 1; rank <= 13; ++rank) {
        std::string card = MakeCard(kSuitNames[size_t((rank - 1) % 4)], rank);
        CardFace(*cards, assets, row, card, {0, 0.5f}, {8.0f + 94.0f * (rank - 1), 0}, 84);
    }

    // The ten avatars, numbered as picture references name them.
    GameObject* avatars = kit::Box(root, "Avatars", {0.5f, 0}, {0, 24}, {1240, 150});
    for (int i = 0; i < 10; ++i) {
        GameObject* tile = kit::Box(avatars, std::to_string(i), {0, 0}, {12.0f + 123.0f * i, 28}, {110, 110});
        auto* picture = tile->AddComponent<engine::Image>();
        if (assets) picture->sprite = assets->Sprite(DoNotDestroy::AvatarPath(i));
        picture->preserveAspect = true;
        GameObject* caption = kit::Box(tile, "Caption", {0.5f, 0}, {0, -26}, {110, 26});
        kit::Label(caption, "Text", std::to_string(i), 22, engine::colors::White);
    }
}

}  // namespace Morvane
