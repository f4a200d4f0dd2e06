// The daily bonus panel: a row of five day cards. A claimed or lapsed day is covered by "Disable"
// (a shade with a tick), the day on offer wears "Today" (a gold rim and a CLAIM strip), and each
// card bursts into coins when claimed.
#include "profile/daily_bonus.h"
#include "profile/scene_kit.h"

namespace Morvane {

using namespace kit;

namespace {

constexpr Vec2 kCenter{0.5f, 0.5f};
constexpr Vec2 kCard{176, 290};
constexpr float kGap = 16;

GameObject* BuildPackage(GameObject* row, DailyBonus* screen, int k) {
    const int day = k + 1;
    const float x = (float(k) - 2) * (kCard.x + kGap);
    GameObject* card = Box(row, "OnClick" + std::to_string(day), kCenter, {x, 0}, kCard);
    Shape(card, kPanelRaised, 18, true);
    card->AddComponent<engine::Button>()->onClick.AddListener([screen, k] { screen->PressPackage(k); });

    TextOn(Box(card, "Day", {0.5f, 1}, {0, -14}, {kCard.x, 36}), "DAY " + std::to_string(day), 26, kMuted);
    // A stack of coins that grows with the day.
    GameObject* coins = Box(card, "Coins", kCenter, {0, 22}, {96, 96});
    for (int i = 0; i < day; ++i) {
        const float dx = float(i % 3 - 1) * 20, dy = float(i / 3) * 22 - 10;
        GameObject* coin = Box(coins, "Coin" + std::to_string(i + 1), kCenter, {dx, dy}, {46, 46});
        Shape(coin, kGold, 23);
        Shape(Box(coin, "Face", kCenter, {0, 0}, {30, 30}), engine::Color32{232, 176, 48, 255}, 15);
    }
    TextOn(Box(card, "Amount", {0.5f, 0}, {0, 58}, {kCard.x, 44}), std::to_string(day * 1000), 34, kGold);

    GameObject* today = Fill(card, "Today");
    for (auto [anchor, size] : {std::pair{Vec2{0.5f, 1}, Vec2{kCard.x, 6}},
                                {Vec2{0, 0.5f}, Vec2{6, kCard.y}},
                                {Vec2{1, 0.5f}, Vec2{6, kCard.y}}})
        Shape(Box(today, "Rim", anchor, {0, 0}, size), kGold);
    GameObject* strip = Box(today, "Claim", {0.5f, 0}, {0, 0}, {kCard.x, 46});
    Shape(strip, kAction, 18);
    Label(strip, "Text", "CLAIM", 24, kText);
    today->SetActive(false);

    GameObject* disable = Fill(card, "Disable");
    Shape(disable, kShade, 18, true);
    Shape(Box(disable, "Badge", kCenter, {0, 0}, {84, 84}), kGood, 42);
    Label(disable, "Tick", "\u2713", 52, kText);
    disable->SetActive(false);
    return card;
}

}  // namespace

dialog::PanelOf<DailyBonus> BuildDailyBonus(GameObject* canvas) {
    dialog::Dialog d = dialog::Build(canvas, "dailyBonus", "DAILY BONUS", {1040, 540});
    auto* screen = d.panel->AddComponent<DailyBonus>();
    dialog::Line(d.box, "Hint", "Come back every day: five days in a row pay 15000 coins.", 96, 36, 24,
                 kMuted);
    GameObject* row = Box(d.box, "Packages", {0.5f, 1}, {0, -152}, {5 * kCard.x + 4 * kGap, kCard.y});
    for (int k = 0; k < 5; ++k) screen->packages.push_back(BuildPackage(row, screen, k));
    // The bursts fly over every card, so they come after all of them.
    for (GameObject* card : screen->packages)
        screen->coinExplosion.push_back(CoinBurst(card, "CoinExplosion", {0, 20}, 36, 260, 1.2f));
    screen->message = dialog::Line(d.box, "Message", "Claim one package a day.", 468, 44, 30, kText, true);
    return {d.panel, screen};
}

}  // namespace Morvane
