// The fortune wheel panel. The wheel is one picture painted here at start-up, its sectors in wheel
// order with their amounts written on them as labels that turn with it; the pointer sits over the
// top. Sector j is painted where a clockwise turn of SectorAngle(j) brings it under the pointer.
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "profile/fortune_wheel_manager.h"
#include "profile/scene_kit.h"

namespace Morvane {

using namespace kit;

const std::vector<WheelSectorSpec>& WheelSectors() {
    // About 1140 coins a spin on average: a useful top-up beside the daily bonus, with a rare 10000.
    static const std::vector<WheelSectorSpec> sectors = {
        {500, 200}, {1000, 180}, {250, 220}, {2000, 100}, {750, 150}, {5000, 30}, {1500, 100}, {10000, 20},
    };
    return sectors;
}

namespace {

constexpr Vec2 kCenter{0.5f, 0.5f};
constexpr float kWheelSize = 440;
// Painted at the size the wheel is drawn at on the reference 1280 × 720 screen: the software renderer
// then turns it without scaling it first.
constexpr int kPixels = int(kWheelSize);
constexpr double kPi = std::numbers::pi;

// Sector colours, alternating warm and cool so neighbours never match.
constexpr Color32 kSectorColors[] = {{231, 76, 60, 255},  {52, 152, 219, 255}, {241, 196, 15, 255},
                                     {46, 204, 113, 255}, {155, 89, 182, 255}, {230, 126, 34, 255},
                                     {26, 188, 156, 255}, {236, 64, 122, 255}};

// The angle, counter-clockwise from the right with y up, where sector j's middle lies on the resting
// wheel: the pointer is at the top (90°), and turning the wheel clockwise by a brings the point at
// 90° + a under it.
double SectorCentre(int j, int sectors) {
    return 90.0 + double(360 / sectors) * double(j + 1);
}

void Put(engine::Texture& t, int x, int y, Color32 c, float coverage) {
    uint8_t* p = &t.rgba[size_t(y * t.width + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = uint8_t(float(c.a) * std::clamp(coverage, 0.f, 1.f));
}

Color32 Mix(Color32 a, Color32 b, float t) {
    auto m = [t](uint8_t x, uint8_t y) { return uint8_t(float(x) + (float(y) - float(x)) * t); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

engine::SpriteRef Picture(const std::string& name, std::shared_ptr<engine::Texture> texture) {
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->name = name;
    sprite->texture = std::move(texture);
    return sprite;
}

// The wheel: coloured sectors with light seams, a gold rim with bulbs between the sectors.
std::shared_ptr<engine::Texture> PaintWheel(int sectors) {
    auto t = engine::Texture::Create(kPixels, kPixels);
    const float c = kPixels / 2.f, radius = c - 1, rim = radius * 0.9f;
    const double span = 360.0 / sectors;
    for (int py = 0; py < kPixels; ++py) {
        for (int px = 0; px < kPixels; ++px) {
            const float x = float(px) + 0.5f - c, y = c - (float(py) + 0.5f);
            const float r = std::hypot(x, y);
            if (r > radius + 1) {
                Put(*t, px, py, engine::colors::Clear, 0);
                continue;
            }
            const float edge = radius + 0.5f - r;  // anti-aliased outline
            if (r >= rim) {
                Color32 gold = Mix(kGold, {176, 120, 20, 255}, (r - rim) / (radius - rim));
                Put(*t, px, py, gold, edge);
                continue;
            }
            double deg = std::atan2(y, x) * 180 / kPi;
            // Offset from the first sector's middle, in sectors; the nearest whole one is ours.
            double rel = std::fmod(deg - SectorCentre(0, sectors) + 720.0 + span / 2, 360.0) / span;
            int j = int(rel) % sectors;
            double fromSeam = std::min(rel - std::floor(rel), std::ceil(rel) - rel) * span * kPi / 180 * r;
            Color32 colour = kSectorColors[j % 8];
            // A soft shade towards the hub gives the flat sectors some depth.
            colour = Mix(colour, {20, 20, 40, 255}, 0.25f * (1 - r / rim));
            if (fromSeam < 2.5) colour = Mix(colour, {255, 250, 235, 255}, float(1 - fromSeam / 2.5) * 0.9f);
            // The inner edge of the rim: a thin dark line.
            if (rim - r < 3) colour = Mix(colour, {90, 60, 10, 255}, float(1 - (rim - r) / 3));
            Put(*t, px, py, colour, 1);
        }
    }
    // Bulbs on the rim at every seam.
    const float bulbRing = (rim + radius) / 2, bulb = (radius - rim) * 0.32f;
    for (int s = 0; s < sectors; ++s) {
        double a = (SectorCentre(s, sectors) + span / 2) * kPi / 180;
        float bx = c + bulbRing * float(std::cos(a)), by = c - bulbRing * float(std::sin(a));
        for (int py = int(by - bulb - 2); py <= int(by + bulb + 2); ++py)
            for (int px = int(bx - bulb - 2); px <= int(bx + bulb + 2); ++px) {
                float d = std::hypot(float(px) + 0.5f - bx, float(py) + 0.5f - by);
                if (d < bulb + 0.5f) Put(*t, px, py, {255, 252, 225, 255}, bulb + 0.5f - d);
            }
    }
    return t;
}

// The picture never changes, and the home scene is built for every visit home (the autoplay's too):
// it is painted once per run, when first drawn (a headless run never does).
engine::SpriteRef WheelPicture(int sectors) {
    static std::map<int, engine::SpriteRef> painted;
    engine::SpriteRef& picture = painted[sectors];
    if (!picture) {
        picture = Picture("wheel", nullptr);
        picture->decode = [sectors] { return PaintWheel(sectors); };
    }
    return picture;
}

// A disc with a rim, for the hub.
engine::SpriteRef PaintDisc(int size, Color32 fill, Color32 ring) {
    auto t = engine::Texture::Create(size, size);
    const float c = float(size) / 2, radius = c - 1;
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            const float r = std::hypot(float(px) + 0.5f - c, float(py) + 0.5f - c);
            Put(*t, px, py, r > radius * 0.78f ? ring : fill, radius + 0.5f - r);
        }
    return Picture("hub", std::move(t));
}

// The pointer: a downward triangle with a darker edge, its tip at the bottom middle.
engine::SpriteRef PaintPointer(int w, int h) {
    auto t = engine::Texture::Create(w, h);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            const float x = float(px) + 0.5f - float(w) / 2, y = float(py) + 0.5f;
            const float half = float(w) / 2 * (1 - y / float(h));  // half width at this row
            const float inside = half - std::abs(x);
            Color32 colour = inside < 4 ? Color32{150, 40, 30, 255} : Color32{240, 84, 60, 255};
            Put(*t, px, py, colour, inside + 0.5f);
        }
    return Picture("pointer", std::move(t));
}

// The hub and the pointer never change either.
engine::SpriteRef HubPicture() {
    static const engine::SpriteRef hub = PaintDisc(96, {255, 244, 214, 255}, kGold);
    return hub;
}
engine::SpriteRef PointerPicture() {
    static const engine::SpriteRef pointer = PaintPointer(52, 64);
    return pointer;
}

}  // namespace

dialog::PanelOf<FortuneWheelManager> BuildFortuneWheel(GameObject* canvas) {
    dialog::Dialog d = dialog::Build(canvas, "dailySpin", "FORTUNE WHEEL", {1040, 620});
    // Created on an inactive object, so the manager first wakes, with its sectors set, when shown.
    auto* screen = d.panel->AddComponent<FortuneWheelManager>();
    const auto& specs = WheelSectors();
    const int n = int(specs.size());

    GameObject* stand =
        Box(d.box, "Wheel", {0, 0.5f}, {40, -dialog::kTitleHeight / 2 - 6}, {kWheelSize, kWheelSize});
    GameObject* circle = Box(stand, "Circle", kCenter, {0, 0}, {kWheelSize, kWheelSize});
    circle->AddComponent<engine::Image>()->sprite = WheelPicture(n);
    screen->Circle = circle;
    for (int j = 0; j < n; ++j) {
        const double a = SectorCentre(j, n) * kPi / 180;
        const float at = kWheelSize * 0.31f;
        GameObject* value = Box(circle, "Sector" + std::to_string(j), kCenter,
                                {at * float(std::cos(a)), at * float(std::sin(a))}, {150, 44});
        value->rect.localRotation = float(SectorCentre(j, n) - 90);
        TextOn(value, "", 30, kText);

        FortuneWheelSector sector;
        sector.ValueTextObject = value;
        sector.RewardValue = std::to_string(specs[size_t(j)].coins);
        sector.Probability = specs[size_t(j)].weight;
        const int32_t coins = specs[size_t(j)].coins;
        sector.RewardCallback.AddListener([screen, coins] { screen->RewardCoins(coins); });
        screen->Sectors.push_back(std::move(sector));
    }
    Box(stand, "Hub", kCenter, {0, 0}, {84, 84})->AddComponent<engine::Image>()->sprite = HubPicture();
    Box(stand, "Pointer", {0.5f, 1}, {0, 26}, {52, 64})->AddComponent<engine::Image>()->sprite =
        PointerPicture();

    // The right-hand side: what the wheel is, the spin button and the countdown.
    GameObject* side = Box(d.box, "Side", {1, 0.5f}, {-40, -dialog::kTitleHeight / 2}, {420, 440});
    TextOn(Box(side, "Hint", {0.5f, 1}, {0, -20}, {420, 90}),
           "One free spin every day.\nLand on up to 10000 coins!", 28, kText)
        ->wrap = true;
    screen->Spin = ActionButton(side, "TurnWheelButtonClick", "SPIN", kCenter, {0, -10}, {260, 92}, kAction,
                                [screen] { screen->TurnWheelButtonClick(); });
    screen->time = TextOn(Box(side, "Time", {0.5f, 0}, {0, 70}, {420, 50}), "Spin the wheel!", 30, kGold);

    // The reward, over the whole dialog until collected.
    GameObject* earn = Fill(d.box, "EarnCoinPanel");
    earn->rect.sizeDelta.y = -dialog::kTitleHeight;
    earn->rect.anchoredPosition.y = -dialog::kTitleHeight / 2;
    Shape(earn, kScrim, 28, true);
    GameObject* card = Box(earn, "Card", kCenter, {0, 0}, {520, 320});
    Shape(card, kPanelRaised, 24, true);
    TextOn(Box(card, "Title", {0.5f, 1}, {0, -24}, {480, 50}), "YOU WON", 36, kText);
    GameObject* earnPanel = earn;
    ActionButton(card, "CloseEarnCoinPanel", "COLLECT", {0.5f, 0}, {0, 28}, {240, 70}, kGood,
                 [earnPanel] { earnPanel->SetActive(false); });
    TextOn(Box(earn, "Coins", kCenter, {0, 24}, {480, 90}), "0", 80, kGold);
    earn->SetActive(false);
    screen->EarnCoinPanel = earn;
    screen->explosion = {CoinBurst(earn, "ExplosionLeft", {-170, 20}, 48, 320, 1.4f),
                         CoinBurst(earn, "ExplosionRight", {170, 20}, 48, 320, 1.4f)};
    return {d.panel, screen};
}

}  // namespace Morvane
