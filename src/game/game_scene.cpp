#include "game/game_scene.h"

#include "game/claim_winner.h"
#include "game/game_scene_parts.h"
#include "game/game_screen.h"
#include "game/game_user.h"
#include "platform/core/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/scale_to_fit.h"
#include "profile/scene_kit.h"

namespace Morvane {

using namespace kit;

void BuildGameScene(engine::Engine& engine, const GameContext& context) {
    GameObject* root = engine.Create("GameScreen");
    // Built inactive: every reference is set before the screen and its parts awake.
    root->SetActive(false);
    root->AddComponent<engine::Canvas>();
    auto* scaler = root->AddComponent<engine::CanvasScaler>();
    scaler->referenceResolution = {1280, 720};
    scaler->matchWidthOrHeight = 0.5f;
    scaler->keepReference = true;
    auto* screen = root->AddComponent<GameScreen>();
    screen->context = context;

    Shape(Fill(root, "Background"), kTable);
    // The table keeps its reference size and sits in the middle: wider screens get margins, and a
    // screen it doesn't fit (4:3, tall windows) shrinks it whole, with bands above and below.
    GameObject* table = Box(root, "Table", {0.5f, 0.5f}, {0, 0}, {1280, 720});
    table->AddComponent<engine::ScaleToFit>()->designSize = {1280, 720};
    GameObject* templates = Box(root, "Templates", {0.5f, 0.5f}, {0, 0}, {0, 0});
    templates->SetActive(false);

    scene::BuildHeader(*screen, table);
    scene::BuildPlayers(*screen, table, templates);
    scene::BuildBoard(*screen, table);
    scene::BuildTargets(*screen, table);
    scene::BuildBall(*screen, templates);
    scene::BuildOverlays(*screen, root, table);
    root->SetActive(true);
}

namespace scene {

void BuildHeader(GameScreen& screen, GameObject* table) {
    GameObject* header = Box(table, "Header", {0.5f, 1}, {0, -8}, {1248, 88});
    Shape(header, kPanel, 18);

    ActionButton(header, "Quit", "QUIT", {0, 0.5f}, {12, 0}, {96, 52}, kPanelRaised, [&screen] {
        if (screen.quitGame) screen.quitGame->SetActive(true);
    });

    // Ball row: slot 0, highlighted, takes the newest card; older ones move right.
    GameObject* balls = Box(header, "Balls", {0, 0.5f}, {124, 0}, {400, 84});
    for (int i = 0; i < 5; ++i) {
        GameObject* slot =
            Box(balls, "Position" + std::to_string(i), {0, 0.5f}, {40.0f + 80.0f * i, 0}, {72, 84});
        slot->rect.pivot = {0.5f, 0.5f};
        if (i == 0) Shape(slot, kPanelRaised, 14);
        screen.positions[size_t(i)] = slot;
    }

    // Number board: one label per card, by suit rows, lit in the suit colour once drawn.
    GameObject* numbers = Box(header, "NumberBoard", {0, 0.5f}, {548, 0}, {386, 80});
    for (int s = 0; s < 4; ++s) {
        static const char* glyphs[] = {"\u2660", "\u2663", "\u2665", "\u2666"};
        GameObject* suit =
            Box(numbers, std::string("Suit") + kSuitNames[size_t(s)], {0, 1}, {0, -20.0f * s}, {22, 20});
        TextOn(suit, glyphs[s], 17, screen.NumberColor(MakeCard(kSuitNames[size_t(s)], 1)));
        for (int rank = 1; rank <= 13; ++rank) {
            std::string card = MakeCard(kSuitNames[size_t(s)], rank);
            GameObject* cell = Box(numbers, card, {0, 1}, {24.0f + 28.0f * (rank - 1), -20.0f * s}, {28, 20});
            screen.sideNumbers.push_back(TextOn(cell, screen.CardNumber(card, false), 15, kFaint));
        }
    }

    GameObject* counter = Box(header, "ClaimsLeft", {1, 0.5f}, {-12, 0}, {250, 68});
    Shape(counter, kPanelRaised, 16);
    TextOn(Box(counter, "Caption", {0.5f, 1}, {0, -4}, {240, 20}), "PRIZES STILL OPEN", 14, kMuted, false);
    screen.claims = TextOn(Box(counter, "Claims", {0.5f, 0}, {0, 4}, {200, 40}), "CLAIM 06", 32, kGold);
}

void BuildPlayers(GameScreen& screen, GameObject* table, GameObject* templates) {
    GameObject* panel = Box(table, "Players", {0, 1}, {16, -104}, {240, 600});
    Shape(panel, kPanel, 18);
    TextOn(Box(panel, "Title", {0.5f, 1}, {0, -8}, {220, 30}), "PLAYERS", 20, kMuted);

    // Five rows over the wallet, which takes two lines where readable text needs them.
    GameObject* content = Box(panel, "Users", {0.5f, 1}, {0, -44}, {224, 442});
    auto* column = content->AddComponent<engine::VerticalLayoutGroup>();
    column->spacing = 8;
    column->childHeight = 82;
    screen.usersContent = content;

    // What this game is played for, under the rows: the level, the stake paid and the balance left.
    GameObject* wallet = Box(panel, "Wallet", {0.5f, 0}, {0, 8}, {224, 100});
    Shape(wallet, kPanelRaised, 14);
    screen.walletStake = TextOn(Box(wallet, "Stake", {0.5f, 1}, {0, -4}, {212, 52}), "", 16, kMuted, true);
    screen.walletStake->bestFit = true;  // a big stake still fits the strip
    screen.walletStake->wrap = true;     // on two lines where readable text is wider than the strip
    screen.walletBalance = TextOn(Box(wallet, "Balance", {0.5f, 0}, {0, 8}, {204, 34}), "", 22, kGold, true);
    screen.walletBalance->bestFit = true;

    GameObject* row = Box(templates, "UserRow", {0.5f, 0.5f}, {0, 0}, {224, 82});
    Shape(row, kPanelRaised, 14);
    auto* user = row->AddComponent<GameUser>();
    GameObject* picture = Box(row, "PlayerImage", {0, 0.5f}, {10, 0}, {68, 68});
    user->PlayerImage = Shape(picture, engine::colors::White, 34);
    user->PlayerImage->preserveAspect = true;
    // Shown on the local player's own row only.
    GameObject* you = Box(row, "You", {0, 0}, {18, 4}, {52, 24});
    Shape(you, kGold, 12);
    TextOn(you, "YOU", 13, kTable);
    you->SetActive(false);
    // Shown once the player has left the room; the row stays, with the claims it made. Over the top of
    // the picture, as "YOU" is over its foot, so the name beside keeps its room.
    GameObject* left = Box(row, "Left", {0, 1}, {12, -4}, {64, 24});
    Shape(left, kAction, 12);
    TextOn(left, "LEFT", 13, kTable);
    left->SetActive(false);
    user->PlayerName = TextOn(Box(row, "PlayerName", {0, 0.5f}, {88, 14}, {128, 32}), "", 22, kText, true,
                              engine::TextAnchor::MiddleLeft);
    user->PlayerName->bestFit = true;
    user->PlayerName->ellipsis = true;
    user->Claim = TextOn(Box(row, "Claim", {0, 0.5f}, {88, -18}, {128, 28}), "Claim : 0", 19, kGold, true,
                         engine::TextAnchor::MiddleLeft);
    screen.userPrefab = user;
    // The local player and the four bots of a game against the bots.
    screen.MakeSpareRows(5);
}

}  // namespace scene
}  // namespace Morvane
