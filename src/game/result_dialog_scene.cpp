#include "game/result_dialog_scene.h"

#include <string>

#include "game/result_dialog.h"
#include "game/target.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/particle_burst.h"
#include "platform/ui/scale_to_fit.h"
#include "profile/scene_kit.h"

namespace Morvane {

using namespace kit;

namespace {

using engine::TextAnchor;

constexpr Vec2 kTopLeft{0, 1};
constexpr Vec2 kCenter{0.5f, 0.5f};
constexpr Color32 kInk{30, 24, 8, 255};  // text on gold
constexpr Color32 kNotWon{84, 92, 116, 255};

// One hand: its title, the three cards, the prize and the won / not-won strip. "ClaimDone/Cancel"
// dims the panel and covers the gold "WON" strip with a grey one; the dialog hides it for a won hand.
GameObject* BuildHandPanel(ResultDialog& dialog, GameObject* parent, Targets kind, Vec2 pos, Vec2 size) {
    GameObject* panel = Box(parent, TargetName(kind), kTopLeft, pos, size);
    Shape(panel, kPanelRaised, 14);
    TextOn(Box(panel, "Title", kTopLeft, {0, -6}, {size.x, 30}), Target::Title(kind), 20, kText);

    const float card = 64, gap = 8, left = (size.x - 3 * card - 2 * gap) / 2;
    for (int i = 0; i < 3; ++i) {
        GameObject* slot = Box(panel, "Card" + std::to_string(i + 1), kTopLeft,
                               {left + float(i) * (card + gap), -42}, {card, card});
        Image* picture = Shape(slot, engine::colors::White, 8);
        picture->preserveAspect = true;
        dialog.cardImages[size_t(kind)][size_t(i)] = picture;
        dialog.cardLabels[size_t(kind)][size_t(i)] = Label(slot, "Text", "", 30, kText);
    }

    // The prize line: a coin and the amount, built as 0 and set by the dialog for a won hand.
    Shape(Box(panel, "Coin", kTopLeft, {size.x / 2 - 64, -119}, {24, 24}), kGold, 12);
    TextOn(Box(panel, "WinAmount", kTopLeft, {size.x / 2 - 32, -114}, {110, 34}), "0", 26, kGold, true,
           TextAnchor::MiddleLeft);

    const Vec2 stripPos{10, -size.y + 36}, stripSize{size.x - 20, 28};
    GameObject* won = Box(panel, "Won", kTopLeft, stripPos, stripSize);
    Shape(won, kGold, 8);
    Label(won, "Text", "WON", 20, kInk);

    GameObject* cancel = Fill(Fill(panel, "ClaimDone"), "Cancel");
    Shape(cancel, kShade, 14);
    GameObject* notWon = Box(cancel, "Strip", kTopLeft, stripPos, stripSize);
    Shape(notWon, kNotWon, 8);
    Label(notWon, "Text", "NOT WON", 20, kMuted);
    return panel;
}

// One player row: picture, name and the number of hands the player claimed first.
GameObject* BuildUserRow(GameObject* parent, Vec2 size) {
    GameObject* row = Box(parent, "User", kTopLeft, {0, 0}, size);
    GameObject* background = Fill(row, "Background");
    Shape(background, kPanelRaised, 12);
    Shape(Box(background, "ProfileImage", {0, 0.5f}, {8, 0}, {58, 58}), engine::colors::White, 29)
        ->preserveAspect = true;
    engine::Text* name = TextOn(Box(row, "PlayerName", {0, 0.5f}, {78, 0}, {size.x - 78 - 150, 44}), "", 26,
                                kText, false, TextAnchor::MiddleLeft);
    name->bestFit = true;
    name->ellipsis = true;
    GameObject* claims = Box(row, "Claims", {1, 0.5f}, {-10, 0}, {134, 42});
    Shape(claims, kGold, 10);
    Label(claims, "Text", "CLAIM 00", 22, kInk);
    return row;
}

void AddBurst(GameObject* parent, const char* name, Vec2 pos) {
    auto* burst = Box(parent, name, kCenter, pos, {10, 10})->AddComponent<engine::ParticleBurst>();
    burst->count = 36;
    burst->speed = 240;
    burst->lifetime = 1.6f;
    burst->size = 12;
    burst->palette = {kGold, {255, 240, 170, 255}, engine::colors::White, kAction};
}

}  // namespace

void BuildResultDialog(GameObject* parent) {
    const Vec2 size{1200, 680};
    parent->rect.Anchor(kCenter, {0, 0}, size);
    parent->AddComponent<engine::ScaleToFit>()->designSize = size;
    auto* dialog = parent->AddComponent<ResultDialog>();

    // A gold rim around the card; the card itself takes presses so nothing behind it can be hit.
    Shape(Fill(parent, "Frame"), kGold, 26);
    Shape(Fill(parent, "Card", 3), kPanel, 24, true);

    TextOn(Box(parent, "Title", kTopLeft, {0, -14}, {size.x, 56}), "GAME OVER", 44, kGold);

    // Left: the player's six hands, two rows of three in kind order.
    TextOn(Box(parent, "HandsTitle", kTopLeft, {40, -76}, {180, 30}), "YOUR HANDS", 22, kText, true,
           TextAnchor::MiddleLeft);
    TextOn(Box(parent, "HandsHint", kTopLeft, {232, -76}, {508, 30}), "prizes of the hands you claimed first",
           18, kMuted, false, TextAnchor::MiddleLeft);
    const Vec2 panelSize{224, 196};
    for (size_t i = 0; i < kAllTargets.size(); ++i) {
        const Vec2 pos{40 + float(i % 3) * (panelSize.x + 14), -112 - float(i / 3) * (panelSize.y + 14)};
        GameObject* panel = BuildHandPanel(*dialog, parent, kAllTargets[i], pos, panelSize);
        dialog->*ResultDialog::kPanels[i] = panel;
    }

    // Right: every player of the game with the hands they claimed.
    TextOn(Box(parent, "PlayersTitle", kTopLeft, {772, -76}, {200, 30}), "PLAYERS", 22, kText, true,
           TextAnchor::MiddleLeft);
    TextOn(Box(parent, "PlayersHint", kTopLeft, {880, -76}, {280, 30}), "hands claimed", 18, kMuted, false,
           TextAnchor::MiddleRight);
    const Vec2 rowSize{388, 74};
    GameObject* users = Box(parent, "Users", kTopLeft, {772, -112}, {rowSize.x, 406});
    auto* column = users->AddComponent<engine::VerticalLayoutGroup>();
    column->spacing = 8;
    column->childHeight = rowSize.y;
    dialog->usersContent = users;
    GameObject* rowTemplate = BuildUserRow(parent, rowSize);
    rowTemplate->SetActive(false);
    dialog->userPrefab = rowTemplate;
    // As many as a game against the bots lists.
    dialog->MakeSpareRows(5);

    // Bottom: what this game paid and the balance now, and the way out.
    dialog->txtWinAmount = TextOn(Box(parent, "WinAmount", kTopLeft, {40, -540}, {440, 58}), "WIN COINS 0",
                                  42, kGold, true, TextAnchor::MiddleLeft);
    dialog->txtWinAmount->bestFit = true;
    dialog->txtNet = TextOn(Box(parent, "Net", kTopLeft, {490, -540}, {250, 58}), "NET 0", 32, kMuted, true,
                            TextAnchor::MiddleRight);
    dialog->txtNet->bestFit = true;
    dialog->txtTotalAmount = TextOn(Box(parent, "TotalAmount", kTopLeft, {40, -602}, {700, 40}),
                                    "TOTAL COINS 0", 28, kText, false, TextAnchor::MiddleLeft);
    dialog->txtDrawCheck = TextOn(Box(parent, "DrawCheck", kTopLeft, {40, -644}, {700, 26}), "", 18, kMuted,
                                  false, TextAnchor::MiddleLeft);
    dialog->txtDrawCheck->gameObject()->SetActive(false);
    dialog->txtLevelChange = TextOn(Box(parent, "LevelChange", kTopLeft, {772, -612}, {388, 58}), "", 18,
                                    kGold, true, TextAnchor::MiddleCenter);
    dialog->txtLevelChange->bestFit = true;
    dialog->txtLevelChange->wrap = true;  // two lines where readable text is wider than the column
    dialog->txtLevelChange->gameObject()->SetActive(false);
    ActionButton(parent, "Home", "HOME", kTopLeft, {772, -526}, rowSize + Vec2{0, 6}, kGood,
                 [dialog] { dialog->Home(); });

    // The celebration, shown only when something was won; each burst plays as it is shown.
    GameObject* effect = Fill(parent, "WinParticle");
    AddBurst(effect, "Left", {-420, -250});
    AddBurst(effect, "Right", {-120, -250});
    effect->SetActive(false);
    dialog->winParticle = effect;
}

}  // namespace Morvane
