/*
 * Works out which of three sources of coins a player can use now and how long the others still
 * need. Each source is computed afresh as a Way, from dates in the preference store or from the ad
 * manager, and ShowWay turns that Way into a button or a waiting label. Update follows the message
 * box's text through the copy in shownFor_ and calls Refresh when the two differ. BuildCoinWays
 * creates the cells under the names that ShowWay looks up, so those names must change together.
 */
#include "shell/coin_ways.h"

#include <chrono>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/storage/pref_store.h"
#include "platform/ui/button.h"
#include "profile/ads_manager.h"
#include "profile/daily_bonus.h"
#include "profile/fortune_wheel_manager.h"
#include "profile/scene_kit.h"
#include "profile/stored_date.h"
#include "shell/home_screen.h"

namespace Morvane {

namespace {

using std::chrono::duration_cast;
using std::chrono::seconds;

// Refresh matches this as a prefix, so it must stay the beginning of the text
// CreateOrJoin::CanCoverRoomStake shows; new wording on one side alone would keep the row hidden.
constexpr const char* kCoinsText = "You dont have enough coins";
constexpr long long kDay = 24 * 60 * 60;

}  // namespace

CoinWays::Way CoinWays::DailyBonusWay(engine::Engine& engine) {
    auto* store = engine.GetService<engine::PrefStore>();
    if (!store) return {};
    // The fifth day's claim ends the bonus for good.
    if (store->HasKey(DailyBonus::FINISHED)) return {};
    // Local time here but UTC in WheelWay: each clock has to match the one its stored date was
    // written in, or the wait is off by the zone's offset.
    const auto now = NowLocalWall(engine);
    std::optional<WallSeconds> first = ReadStoredDate(*store, DailyBonus::FIRST_CLAIM);
    std::optional<WallSeconds> last = ReadStoredDate(*store, DailyBonus::LAST_CLAIM);
    // No cycle, or the latest claim a day old (a missed day starts the cycle again): a package waits.
    if (!first || !last || WholeDays(*last, now) >= 1) return {true, std::nullopt};
    // A claim made 20 hours ago leaves 86400 - 72000 = 14400 seconds, which TimeLeft writes as "4
    // h 0 min".
    return {true, duration_cast<seconds>(*last + seconds(kDay) - now).count()};
}

CoinWays::Way CoinWays::WheelWay(engine::Engine& engine) {
    auto* store = engine.GetService<engine::PrefStore>();
    if (!store) return {};
    std::optional<WallSeconds> spun = ReadStoredDate(*store, FortuneWheelManager::LAST_TURN_TIME);
    const auto now = NowUtcWall(engine);
    // The wheel has no finished state: with a store it is offered, and no date read back counts as
    // never spun.
    if (!spun || WholeDays(*spun, now) >= 1) return {true, std::nullopt};
    return {true, duration_cast<seconds>(*spun + seconds(kDay) - now).count()};
}

CoinWays::Way CoinWays::VideoWay() {
    if (!AdsManager::Instance) return {};
    std::optional<double> in = AdsManager::Instance->RewardVideoIn();
    if (in && *in <= 0) return {true, std::nullopt};
    // No video ready: the time a network named, or, when none did, the way only named (0).
    return {true, in ? static_cast<long long>(std::ceil(*in)) : 0};
}

std::string CoinWays::TimeLeft(long long secondsLeft) {
    // Rounds up and never goes below one minute: 61 seconds give (61 + 59) / 60 = 2, 0 gives 1,
    // and 3541 already reads "1 h 0 min".
    const long long minutes = std::max(1LL, (secondsLeft + 59) / 60);
    const long long hours = minutes / 60;
    if (hours == 0) return std::to_string(minutes) + " min";
    return std::to_string(hours) + " h " + std::to_string(minutes % 60) + " min";
}

void CoinWays::Update() {
    if (message && message->text != shownFor_) Refresh();
}

void CoinWays::Refresh() {
    if (!row || !frame) return;
    // Stored before the return for other messages; otherwise Update would find a difference and
    // refresh on every frame.
    shownFor_ = message ? message->text : std::string();
    const bool coins = shownFor_.rfind(kCoinsText, 0) == 0;
    row->SetActive(coins);
    frame->rect.sizeDelta.y = coins ? 430 : 280;
    if (!coins) return;
    engine::Engine& e = gameObject()->engine();
    ShowWay("Video", VideoWay(), "Video in ", "No free video right now");
    ShowWay("Bonus", DailyBonusWay(e), "Bonus in ");
    ShowWay("Wheel", WheelWay(e), "Wheel in ");
}

void CoinWays::ShowWay(const char* name, const Way& way, const std::string& laterText,
                       const std::string& untoldText) {
    GameObject* cell = row->Find(name);
    if (!cell) return;
    cell->SetActive(way.offered);
    const bool open = way.offered && !way.secondsLeft;
    if (GameObject* button = cell->Find("Open")) button->SetActive(open);
    if (GameObject* later = cell->Find("Later")) {
        later->SetActive(way.offered && way.secondsLeft);
        // At 0 seconds the video shows its untold text, while the bonus and the wheel, which pass
        // none, fall back to "1 min".
        if (way.secondsLeft)
            if (auto* label = later->GetComponent<Text>())
                label->SetText(*way.secondsLeft > 0 || untoldText.empty()
                                   ? laterText + TimeLeft(*way.secondsLeft)
                                   : untoldText);
    }
}

using namespace kit;

void BuildCoinWays(HomeScreen& home, GameObject* panel, Text* message) {
    GameObject* frame = panel->Find("Dialog");
    // Sits on the box's panel, so showing the box runs Refresh; a call before the fields below are
    // set returns on the null row.
    auto* ways = panel->AddComponent<CoinWays>();
    ways->frame = frame;
    ways->message = message;
    ways->row = Box(frame, "CoinWays", {0.5f, 0}, {0, 116}, {600, 120});
    TextOn(Box(ways->row, "Caption", {0.5f, 1}, {0, 0}, {600, 34}), "Coins you can get now", 22, kMuted,
           false);
    HomeScreen* h = &home;
    struct Target {
        const char* name;
        const char* text;
        // A pointer to member, read only at the press, so the home panels may be built after this
        // row.
        GameObject* HomeScreen::*panel;
        float x;
    };
    for (const Target& t : {Target{"Video", "FREE VIDEO", &HomeScreen::WatchVideo, -200},
                            Target{"Bonus", "DAILY BONUS", &HomeScreen::dailyBonus, 0},
                            Target{"Wheel", "WHEEL", &HomeScreen::dailySpin, 200}}) {
        GameObject* cell = Box(ways->row, t.name, {0.5f, 0}, {t.x, 0}, {188, 72});
        // Copied because the Target that t refers to is gone once the loop ends, long before a
        // press.
        auto way = t.panel;
        engine::Button* open =
            ActionButton(cell, "Open", t.text, {0.5f, 0.5f}, {0, 0}, {184, 64}, kGood, [h, panel, way] {
                panel->SetActive(false);
                // The lobby that refused the game steps aside for the panel that pays.
                for (GameObject* lobby : {h->createOrJoin, h->playConfirmation})
                    if (lobby) lobby->SetActive(false);
                if (h->*way) (h->*way)->SetActive(true);
            });
        if (GameObject* text = open->gameObject()->Find("Text")) {
            text->GetComponent<Text>()->fontSize = 20;
            text->GetComponent<Text>()->bestFit = true;
        }
        Text* later = TextOn(Box(cell, "Later", {0.5f, 0.5f}, {0, 0}, {184, 64}), "", 20, kText, false);
        later->wrap = true;
    }
    ways->row->SetActive(false);
}

}  // namespace Morvane
