// The "Game" scene's playing area: the board of 52 cells, the six target panels and the ball template.
#include "game/game_scene_parts.h"
#include "game/game_screen.h"
#include "game/number_ball.h"
#include "game/select_card.h"
#include "game/target.h"
#include "platform/core/engine.h"
#include "platform/ui/particle_burst.h"
#include "profile/app_config.h"
#include "profile/scene_kit.h"

namespace Morvane::scene {

using namespace kit;

namespace {

constexpr float kCell = 60;
constexpr Vec2 kCellPitch{75, 64};

// A frame of four bars just inside `obj`'s edges, drawn over what `obj` holds.
GameObject* Outline(GameObject* obj, const std::string& name, float thickness, Color32 colour) {
    GameObject* frame = Fill(obj, name);
    struct Bar {
        const char* name;
        Vec2 anchorMin, anchorMax, size;
    };
    const Bar bars[] = {{"Top", {0, 1}, {1, 1}, {0, thickness}},
                        {"Bottom", {0, 0}, {1, 0}, {0, thickness}},
                        {"Left", {0, 0}, {0, 1}, {thickness, 0}},
                        {"Right", {1, 0}, {1, 1}, {thickness, 0}}};
    for (const Bar& b : bars) {
        GameObject* bar = frame->CreateChild(b.name);
        bar->rect.anchorMin = b.anchorMin;
        bar->rect.anchorMax = b.anchorMax;
        // Pinned to its own edge: a bar along the top hangs from it, one on the right leans on it.
        bar->rect.pivot = {b.anchorMin.x == b.anchorMax.x ? b.anchorMin.x : 0.5f,
                           b.anchorMin.y == b.anchorMax.y ? b.anchorMin.y : 0.5f};
        bar->rect.anchoredPosition = {0, 0};
        bar->rect.sizeDelta = b.size;
        Shape(bar, colour);
    }
    return frame;
}

// Centres `obj` on a point of its parent measured from the upper left corner.
void CentreFromTopLeft(GameObject* obj, Vec2 offset, Vec2 size) {
    obj->rect.anchorMin = obj->rect.anchorMax = {0, 1};
    obj->rect.pivot = {0.5f, 0.5f};
    obj->rect.anchoredPosition = {offset.x + size.x / 2, -(offset.y + size.y / 2)};
    obj->rect.sizeDelta = size;
}

}  // namespace

void AddShake(GameObject* obj) {
    engine::AnimationClip clip;
    clip.length = 0.3f;
    clip.posX.keys = {{0, 0}, {0.05f, -7}, {0.1f, 7}, {0.15f, -5}, {0.2f, 5}, {0.25f, -2}, {0.3f, 0}};
    obj->AddComponent<engine::Animation>()->AddClip(kRefusedClip, clip);
}

engine::Animation* ShakeOf(GameObject* obj) {
    for (auto& c : obj->components())
        if (auto* anim = dynamic_cast<engine::Animation*>(c.get()); anim && anim->HasClip(kRefusedClip))
            return anim;
    return nullptr;
}

bool HighContrast(const GameScreen& screen) {
    const auto* config = screen.gameObject()->engine().GetService<AppConfig>();
    return config && config->highContrast;
}

void BuildBoard(GameScreen& screen, GameObject* table) {
    GameObject* panel = Box(table, "BoardPanel", {0, 1}, {272, -104}, {992, 296});
    Shape(panel, kPanel, 18);
    // Both are cut with "…" where the smallest readable size makes them wider than their halves.
    TextOn(Box(panel, "Title", {0, 1}, {16, -6}, {560, 28}),
           "YOUR BOARD  \u2022  tap each card when it is drawn", 18, kMuted, true,
           engine::TextAnchor::MiddleLeft)
        ->ellipsis = true;
    engine::Text* keys = TextOn(Box(panel, "Keys", {1, 1}, {-16, -6}, {400, 28}),
                                "SPACE mark the last card  \u2022  1\u20136 claim  \u2022  ESC back", 14,
                                kMuted, false, engine::TextAnchor::MiddleRight);
    keys->bestFit = true;
    keys->ellipsis = true;
    const bool contrast = HighContrast(screen);

    GameObject* board =
        Box(panel, "CardBoard", {0.5f, 0}, {0, 10}, {kCellPitch.x * 12 + kCell, kCellPitch.y * 3 + kCell});
    screen.cardBoard = board;
    for (size_t s = 0; s < kSuitNames.size(); ++s)
        for (int rank = 1; rank <= 13; ++rank) {
            std::string card = MakeCard(kSuitNames[s], rank);
            GameObject* cell = board->CreateChild(card);
            CentreFromTopLeft(cell, {kCellPitch.x * float(rank - 1), kCellPitch.y * float(s)},
                              {kCell, kCell});
            auto* face = Shape(cell, engine::colors::White, 0, true);
            face->sprite = screen.CardImage(card);
            face->preserveAspect = true;
            TextOn(Fill(cell, "Rank"), screen.CardNumber(card, false), 28, kText);
            if (contrast) Outline(cell, "Outline", 2, kText);

            // The mark: a white frame and a tick badge over the corner. No wash over the card, so
            // its rank and suit read as well as before in every suit colour.
            GameObject* mark = Fill(cell, "Selected");
            Outline(mark, "Frame", contrast ? 6.0f : 4.0f, kText);
            const float badge = contrast ? 32 : 26;
            GameObject* tick = Box(mark, "Tick", {1, 1}, {6, 6}, {badge, badge});
            Shape(tick, kTable, badge / 2);
            Shape(Fill(tick, "Disc", 2), contrast ? kText : kGood, badge / 2 - 2);
            TextOn(Fill(tick, "Mark"), "\u2713", int(badge * 0.7f), contrast ? kTable : kText);
            mark->SetActive(false);

            cell->AddComponent<Morvane::SelectCard>()->Selected = mark;
            cell->AddComponent<engine::Animation>()->AddClip("press", PressClip());
            AddShake(cell);
            cell->AddComponent<engine::Button>()->onClick.AddListener([&screen] { screen.SelectCard(); });
        }
}

void BuildTargets(GameScreen& screen, GameObject* table) {
    GameObject* board = Box(table, "ClaimBoard", {0, 0}, {272, 16}, {992, 300});
    screen.claimBoard = board;
    const bool contrast = HighContrast(screen);
    for (Targets kind : kAllTargets) {
        int i = int(kind);
        GameObject* panel = board->CreateChild(TargetName(kind));
        // Each row of three has its own anchor line, so a panel rests at local y 0.
        panel->rect.anchorMin = panel->rect.anchorMax = {0, i < 3 ? 0.76f : 0.24f};
        panel->rect.pivot = {0.5f, 0.5f};
        panel->rect.anchoredPosition = {160.0f + 336.0f * float(i % 3), 0};
        panel->rect.sizeDelta = {320, 144};
        Shape(panel, kPanel, 16, true);

        // Name and marked count along the top; the hand below on the left; the prize over the claim
        // button on the right.
        TextOn(Box(panel, "Title", {0, 1}, {14, -8}, {224, 30}), Target::Title(kind), 20, kText, true,
               engine::TextAnchor::MiddleLeft);
        engine::Text* marked = TextOn(Box(panel, "Marked", {1, 1}, {-14, -8}, {66, 30}), "0/3", 18, kMuted,
                                      true, engine::TextAnchor::MiddleRight);
        if (contrast) Outline(panel, "Outline", 2, kText);
        std::array<engine::Image*, 3> cardImages{};
        std::array<engine::Text*, 3> cardLabels{};
        for (int c = 1; c <= 3; ++c) {
            GameObject* card =
                Box(panel, "Card" + std::to_string(c), {0, 0}, {14.0f + 66.0f * float(c - 1), 14}, {60, 60});
            cardImages[size_t(c - 1)] = Shape(card, engine::colors::White);
            cardImages[size_t(c - 1)]->preserveAspect = true;
            cardLabels[size_t(c - 1)] = TextOn(Fill(card, "Text"), "", 28, kText);
            // Lit while the card is marked on the board, so the hand shows which of its cards are in.
            GameObject* lit = Fill(card, "Lit", -3);
            Outline(lit, "Frame", contrast ? 5.0f : 3.0f, kGold);
            lit->SetActive(false);
        }
        // Quiet until the hand is complete (the screen lights it then).
        GameObject* pill = Box(panel, "ClaimHint", {0, 0}, {216, 14}, {90, 40});

        auto* target = panel->AddComponent<Target>();
        target->target = kind;
        target->markedCount = marked;
        target->claimHint = Shape(pill, kPanelRaised, 20);
        target->claimHintLabel = TextOn(pill, "CLAIM", 18, kMuted);
        target->cardImages = cardImages;
        target->cardLabels = cardLabels;

        GameObject* loader = Fill(panel, "Loader");
        Shape(loader, kShade, 16);
        TextOn(loader, "SENDING\u2026", 24, kText);
        loader->SetActive(false);
        target->loader = loader;

        // Closed: the whole panel is shaded, with who closed it over the hand and "CLOSED" in the claim
        // button's place.
        GameObject* done = Fill(panel, "ClaimDone");
        GameObject* shade = Fill(done, "Shade");
        Shape(shade, {10, 14, 28, 215}, 16);
        TextOn(Box(shade, "Caption", {0, 0}, {10, 84}, {190, 22}), "CLOSED BY", 15, kMuted);
        engine::Text* by = TextOn(Box(shade, "By", {0, 0}, {10, 46}, {190, 34}), "", 24, kText);
        by->bestFit = true;
        by->ellipsis = true;
        GameObject* stamp = Box(done, "Stamp", {0, 0}, {216, 14}, {90, 40});
        Shape(stamp, kTable, 20);
        TextOn(stamp, "CLOSED", 17, kMuted);
        done->SetActive(false);
        target->claimDone = done;

        // The prize, over the shade too: a closed hand still shows what it paid.
        GameObject* coin = Box(panel, "Coin", {0, 0}, {216, 82}, {18, 18});
        Shape(coin, kGold, 9);
        engine::Text* prize = TextOn(Box(panel, "WinAmount", {0, 0}, {238, 76}, {72, 30}), "0", 22, kGold,
                                     true, engine::TextAnchor::MiddleLeft);
        prize->bestFit = true;
        target->winAmountLabel = prize;

        // The local player's win: a burst and a banner over the closer's name, clear of the prize.
        GameObject* particle = Fill(panel, "Particle");
        auto* burst = particle->AddComponent<engine::ParticleBurst>();
        burst->count = 40;
        burst->lifetime = 1.4f;
        burst->speed = 260;
        burst->palette = {kGold, engine::colors::White, kGood};
        GameObject* banner = Box(particle, "Banner", {0, 0}, {14, 30}, {182, 50});
        Shape(banner, kGold, 26);
        TextOn(banner, "YOU WON!", 24, kTable);
        particle->SetActive(false);

        auto* anim = panel->AddComponent<engine::Animation>();
        anim->AddClip("press", PressClip());
        AddShake(panel);
        anim->AddClip(Target::HintClip(kind), PulseClip(1.5f, 3, 0.06f));
        auto* button = panel->AddComponent<engine::Button>();
        // A closed panel is dimmed by its own mark, so the "won" banner on it keeps its colours.
        button->disabledTint = engine::colors::White;
        button->onClick.AddListener([&screen, target] { screen.Claim(target); });
        screen.*GameScreen::kTargetPanels[size_t(kind)] = target;
    }
}

void BuildBall(GameScreen& screen, GameObject* templates) {
    GameObject* ball = Box(templates, "Ball", {0.5f, 0.5f}, {0, 0}, {62, 62});
    engine::Image* face = Shape(ball, engine::colors::White);
    face->preserveAspect = true;
    engine::Text* number = TextOn(Fill(ball, "CardNumber"), "", 32, kText);
    GameObject* track = Box(ball, "Track", {0.5f, 0}, {0, -10}, {58, 6});
    Shape(track, kFaint, 3);
    GameObject* fill = Box(ball, "FillAmount", {0.5f, 0}, {0, -10}, {58, 6});
    auto* bar = Shape(fill, engine::colors::White, 3);
    bar->type = engine::Image::Type::Filled;
    bar->fillMethod = engine::Image::FillMethod::Horizontal;

    engine::AnimationClip vanish;
    vanish.length = 0.4f;
    vanish.scaleX.keys = {{0, 1}, {0.4f, 0.2f}};
    vanish.scaleY = vanish.scaleX;
    vanish.alpha.keys = {{0, 1}, {0.4f, 0}};
    ball->AddComponent<engine::Animation>()->AddClip("ball_destroy", vanish);
    auto* countdown = ball->AddComponent<NumberBall>();
    countdown->fillImage = bar;
    countdown->face = face;
    countdown->cardNumber = number;
    screen.cardPrefab = ball;
    // The row's five and the one fading out of it: a game needs no more at the default interval.
    screen.MakeSpareBalls(6);
}

}  // namespace Morvane::scene
