/*
 * Shows the player's profile in a popup on the home screen and lets the player change name and
 * picture. Each showing schedules SetPlayerInfo, which copies the profile's values and the
 * header's picture into the widgets. A rename or a new picture goes the other way, to the popup,
 * the header and PlayerInfo, so that the three agree. BuildPlayerProfile creates the panel, hands
 * the popup its widgets and wires its buttons; the popup's methods test each widget for null
 * before using it.
 */
#include "shell/player_info_popup.h"

#include <cstdio>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/ref.h"
#include "platform/services/gallery.h"
#include "profile/ads_manager.h"
#include "profile/player_info.h"
#include "profile/scene_kit.h"
#include "shell/home_screen.h"
#include "table/protocol.h"

namespace Morvane {

using namespace kit;

namespace {

// Pads to two places without cutting longer numbers: 7 gives "07", 123 gives "123". The 16 bytes
// have room for the longest int32_t, 11 characters with its sign.
std::string TwoDigits(int32_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

}  // namespace

// Share of games won, with two decimals: 3 of 8 gives "37.50%". No games played gives an empty
// string, which also keeps zero out of the division; a negative rate shows as "0.00%".
std::string PlayerInfoPopup::WinRate(int32_t played, int32_t won) {
    if (played <= 0) return "";
    float rate = float(won) / float(played);
    if (rate < 0) rate = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f%%", double(rate * 100));
    return buf;
}

void PlayerInfoPopup::OnEnable() {
    // A timer per showing: two showings in quick succession fill the popup twice.
    Invoke(
        "SetPlayerInfo", [this] { SetPlayerInfo(); }, 0.3);
}

void PlayerInfoPopup::SetPlayerInfo() {
    PlayerInfo* profile = PlayerInfo::Instance;
    if (!profile) return;
    if (playerCoins) playerCoins->SetText(std::to_string(profile->coins()));
    if (playerImage && HomeScreen::Instance && HomeScreen::Instance->playerImage)
        playerImage->sprite = HomeScreen::Instance->playerImage->sprite;
    if (playerName) playerName->SetText(profile->userName());
    // Each fill puts the saved name back in the field, over anything typed but not saved.
    if (editName) editName->SetText(profile->userName());
    // Losses are derived, not read: 10 played and 4 won fill the tiles with "10", "04", "06" and
    // "40.00%".
    const int32_t played = profile->totalPlayed(), won = profile->totalWin();
    if (totalPlayed) totalPlayed->SetText(TwoDigits(played));
    if (totalWin) totalWin->SetText(TwoDigits(won));
    if (totalLose) totalLose->SetText(TwoDigits(played - won));
    // winStreak carries the win rate. With no games it isn't touched and keeps the dash set by
    // BuildPlayerProfile.
    if (played > 0 && winStreak) winStreak->SetText(WinRate(played, won));
}

// An empty field, or none, stops the rename before anything changes. Otherwise the name goes to
// both labels and the profile, and only then is the ad asked for.
void PlayerInfoPopup::Done() {
    const std::string name = editName ? editName->text : std::string();
    if (name.empty()) {
        ShowMessageBox("Please enter your name");
        return;
    }
    if (playerName) playerName->SetText(name);
    if (HomeScreen::Instance && HomeScreen::Instance->playerName)
        HomeScreen::Instance->playerName->SetText(name);
    if (PlayerInfo::Instance) PlayerInfo::Instance->userName(name);
    if (AdsManager::Instance) AdsManager::Instance->ShowInterstitial();
}

// Both images change together because SetPlayerInfo copies the header's sprite back into the popup
// at the next showing.
void PlayerInfoPopup::ShowPicture(const engine::SpriteRef& picture) {
    if (playerImage) playerImage->sprite = picture;
    if (HomeScreen::Instance && HomeScreen::Instance->playerImage)
        HomeScreen::Instance->playerImage->sprite = picture;
}

void PlayerInfoPopup::ChangeProfile(int index) {
    ShowPicture(GetPlayerImage(index));
    // userImage holds either an avatar's index as text, "3" for the fourth, or the path that
    // PickImage stores.
    if (PlayerInfo::Instance) PlayerInfo::Instance->userImage(std::to_string(index));
}

void PlayerInfoPopup::PickImage() {
    auto* gallery = gameObject()->engine().GetService<engine::Gallery>();
    if (!gallery) return;
    // The answer comes later; a popup gone by then (the scene changed) hears nothing of it.
    engine::Ref<PlayerInfoPopup> self = this;
    gallery->PickImage("Select a image", "image/*", [this, self, gallery](std::optional<std::string> path) {
        // `self` has to be tested before anything touches `this`, which may be gone by the time
        // the answer comes.
        if (!self || !path) return;
        std::shared_ptr<engine::Texture> texture = gallery->LoadImageAtPath(*path);
        // A file that doesn't load leaves the shown picture and the stored path alone; userImage
        // gets the path only once there is a texture.
        if (!texture) {
            engine::Log::Warning("Couldn't load texture from " + *path);
            return;
        }
        auto picture = std::make_shared<engine::Sprite>();
        picture->name = *path;
        picture->texture = std::move(texture);
        picture->pivotX = picture->pivotY = 0;
        picture->pixelsPerUnit = 1;
        ShowPicture(picture);
        if (PlayerInfo::Instance) PlayerInfo::Instance->userImage(*path);
    });
}

// ---- The panel ----

namespace {

constexpr Vec2 kCenter{0.5f, 0.5f};

// Returns the value's text, which SetPlayerInfo fills. The value object bears `name` itself and
// the tile around it adds "Tile", so the two stay distinct in a search by name.
Text* Stat(GameObject* parent, const std::string& name, const char* caption, Vec2 pos) {
    GameObject* tile = Box(parent, name + "Tile", {0, 1}, pos, {190, 104});
    Shape(tile, kPanelRaised, 18);
    TextOn(Box(tile, "Caption", {0.5f, 0}, {0, 12}, {170, 28}), caption, 20, kMuted);
    Text* value = TextOn(Box(tile, name, {0.5f, 1}, {0, -10}, {170, 54}), "00", 40, kText);
    value->bestFit = true;
    return value;
}

}  // namespace

// Only builds and wires: the caller gets the panel and its component back and has to store them
// itself.
dialog::PanelOf<PlayerInfoPopup> BuildPlayerProfile(GameObject* canvas) {
    dialog::Dialog d = dialog::Build(canvas, "playerProfile", "PROFILE", {1000, 620});
    auto* popup = d.panel->AddComponent<PlayerInfoPopup>();
    GameObject* box = d.box;
    const float top = dialog::kTitleHeight;

    // Left: the picture, the name and the balance.
    GameObject* frame = Box(box, "Picture", {0, 1}, {40, -top - 24}, {168, 168});
    Shape(frame, kGold, 84);
    popup->playerImage =
        Shape(Box(frame, "playerImage", kCenter, {0, 0}, {156, 156}), engine::colors::White, 78);
    popup->playerImage->preserveAspect = true;
    popup->playerName = TextOn(Box(box, "playerName", {0, 1}, {232, -top - 30}, {340, 50}), "", 34, kText,
                               true, engine::TextAnchor::MiddleLeft);
    popup->playerName->bestFit = true;
    popup->playerName->ellipsis = true;
    GameObject* coins = Box(box, "Coins", {0, 1}, {232, -top - 96}, {300, 60});
    Shape(coins, kTable, 30);
    Shape(Box(coins, "Coin", {0, 0.5f}, {10, 0}, {42, 42}), kGold, 21);
    popup->playerCoins = TextOn(Box(coins, "playerCoins", {0, 0.5f}, {64, 0}, {220, 50}), "0", 30, kGold,
                                true, engine::TextAnchor::MiddleLeft);

    // Renaming: the field and its Done.
    GameObject* fieldObj = Box(box, "EditName", {0, 1}, {40, -top - 218}, {320, 64});
    Shape(fieldObj, kTable, 16, true);
    popup->editName = fieldObj->AddComponent<engine::InputField>();
    // A name as long as the room carries, so a long Google or Facebook name survives a save; it shrinks
    // to fit the field rather than being cut.
    popup->editName->byteLimit = kRoomTextBytes;
    popup->editName->textComponent =
        TextOn(Fill(fieldObj, "Text", 14), "", 28, kText, true, engine::TextAnchor::MiddleLeft);
    popup->editName->textComponent->bestFit = true;
    popup->editName->placeholder = TextOn(Fill(fieldObj, "Placeholder", 14), "Your name", 26, kFaint, false,
                                          engine::TextAnchor::MiddleLeft);
    ActionButton(box, "Done", "SAVE NAME", {0, 1}, {376, -top - 218}, {180, 64}, kGood,
                 [popup] { popup->Done(); });

    // Right: the statistics.
    popup->totalPlayed = Stat(box, "totalPlayed", "PLAYED", {590, -top - 24});
    popup->totalWin = Stat(box, "totalWin", "WON", {790, -top - 24});
    popup->totalLose = Stat(box, "totalLose", "LOST", {590, -top - 140});
    popup->winStreak = Stat(box, "winStreak", "WIN RATE", {790, -top - 140});
    popup->winStreak->SetText("-");

    // Bottom: the ten avatars and the gallery.
    TextOn(Box(box, "Choose", {0, 0}, {40, 150}, {600, 34}), "Choose your picture", 24, kMuted, true,
           engine::TextAnchor::MiddleLeft);
    constexpr float kSide = 70, kGap = 8;
    for (int i = 0; i < 10; ++i) {
        // x grows by 78, the side plus the gap: avatar 0 stands at 40, avatar 9 at 742.
        GameObject* avatar = Box(box, "ChangeProfile" + std::to_string(i), {0, 0},
                                 {40 + float(i) * (kSide + kGap), 52}, {kSide, kSide});
        Shape(avatar, kPanelRaised, kSide / 2, true);
        auto* picture = Shape(Box(avatar, "Picture", kCenter, {0, 0}, {kSide - 8, kSide - 8}),
                              engine::colors::White, (kSide - 8) / 2);
        // The same index goes to GetPlayerImage here and in ChangeProfile, so a press sets the
        // picture its button shows.
        picture->sprite = popup->GetPlayerImage(i);
        picture->preserveAspect = true;
        // `i` is captured by value, so each button keeps its own avatar; a reference would outlive
        // the loop variable.
        avatar->AddComponent<engine::Button>()->onClick.AddListener([popup, i] { popup->ChangeProfile(i); });
    }
    ActionButton(box, "PickImage", "GALLERY", {1, 0}, {-40, 56}, {130, 64}, kAction,
                 [popup] { popup->PickImage(); })
        ->gameObject()
        ->Find("Text")
        ->GetComponent<Text>()
        ->fontSize = 20;
    return {d.panel, popup};
}

}  // namespace Morvane
