/*
 * Works out from two stored claim dates which package may be claimed, and pays it when pressed.
 * Showing the panel runs CheckDailyBonus, which moves the "Today" marker; PressPackage lets a
 * press through to OnClick only while that marker is active. OnClick stores the dates the next
 * check reads: the first claim picks the package, the latest tells whether a day was missed.
 */
#include "profile/daily_bonus.h"

#include "platform/core/engine.h"
#include "platform/storage/pref_store.h"
#include "profile/ads_manager.h"
#include "profile/date_text.h"
#include "profile/player_info.h"
#include "profile/stored_date.h"

namespace Morvane {

namespace {
constexpr int kPackages = 5;
}  // namespace

void DailyBonus::Marker(int k, const char* name, bool shown) {
    // Indexes outside the list and null entries are ignored, so callers can loop to kPackages or
    // pass any day without checking.
    if (k < 0 || k >= int(packages.size()) || !packages[size_t(k)]) return;
    if (GameObject* marker = packages[size_t(k)]->Find(name)) marker->SetActive(shown);
}

// Uncovers package 0 only, so callers clear the other covers first. With both dates deleted, the
// next check finds no first claim and offers day 1 again; FINISHED is left alone.
void DailyBonus::ResetCycle() {
    auto* store = gameObject()->engine().GetService<engine::PrefStore>();
    Marker(0, "Disable", false);
    Marker(0, "Today", true);
    if (store) {
        store->DeleteKey(FIRST_CLAIM);
        store->DeleteKey(LAST_CLAIM);
        store->Save();
    }
    if (message) message->SetText("Ready to get bonus!");
}

void DailyBonus::CheckDailyBonus() {
    engine::Engine& e = gameObject()->engine();
    auto* store = e.GetService<engine::PrefStore>();
    const auto now = NowLocalWall(e);
    // An offer of an earlier opening is withdrawn: only what this check offers may take a press.
    for (int k = 0; k < int(packages.size()); ++k) Marker(k, "Today", false);
    // Without a store this is empty too, so the code past the early return can use the store
    // unchecked.
    std::optional<WallSeconds> first = store ? ReadStoredDate(*store, FIRST_CLAIM) : std::nullopt;
    if (!first) {
        Marker(0, "Today", true);
        if (message) message->SetText("Ready to get bonus!");
        return;
    }
    // Example: first claim two whole days ago and latest one day ago give d = 2 and l = 1.
    // Packages 0 to 2 are covered, package 2 is uncovered again and offered, and the pulse runs
    // from package 3.
    const int d = WholeDays(*first, now);
    if (d < kPackages) {
        for (int k = 0; k <= d; ++k) Marker(k, "Disable", true);
        // A first claim dated ahead of the clock offers nothing and leaves the stored dates as
        // they are.
        if (d < 0) return;
        // A cycle whose latest claim can't be read is taken as a missed day: it starts again.
        std::optional<WallSeconds> last = ReadStoredDate(*store, LAST_CLAIM);
        const int l = last ? WholeDays(*last, now) : 2;
        if (l < 2) {
            // With l at 0 today's package is already claimed, so it stays covered and nothing is
            // offered.
            if (l == 1) {
                Marker(d, "Disable", false);
                Marker(d, "Today", true);
                if (message) message->SetText("Ready to get bonus!");
            }
            StartCoroutine(PackageAnimation(d + 1));
            return;
        }
        for (int k = 0; k <= d; ++k) Marker(k, "Disable", false);
        ResetCycle();
        return;
    }
    if (store->HasKey(FINISHED)) {
        if (message) message->SetText("You already achieved this rewards.");
        for (int k = 0; k < kPackages; ++k) Marker(k, "Disable", true);
        return;
    }
    for (int k = 0; k < kPackages; ++k) Marker(k, "Disable", false);
    ResetCycle();
}

void DailyBonus::PressPackage(int k) {
    if (k < 0 || k >= int(packages.size()) || !packages[size_t(k)]) return;
    GameObject* today = packages[size_t(k)]->Find("Today");
    if (today && today->activeSelf()) OnClick(k + 1);
}

void DailyBonus::OnClick(int day) {
    engine::Engine& e = gameObject()->engine();
    auto* store = e.GetService<engine::PrefStore>();
    const int k = day - 1;
    {
        // The claim's times, its coins and ledger entry, and the fifth day's completion are one commit.
        std::optional<PlayerInfo::OneCommit> claim;
        if (PlayerInfo::Instance) claim.emplace(*PlayerInfo::Instance);
        if (store) {
            const std::string now = NowDateText(e);
            if (day == 1) store->SetString(FIRST_CLAIM, now);
            store->SetString(LAST_CLAIM, now);
            if (day == 5) store->SetInt(FINISHED, 1);
        }
        if (PlayerInfo* profile = PlayerInfo::Instance)
            profile->MoveCoins(CoinAction::Add, day * 1000, Actions::DailyBonus);
        if (day == 5) CheckForAchievement("achievement2");
        // With a profile present, the commit held by `claim` covers these writes; the direct save
        // is for running without one.
        if (!claim && store) store->Save();
    }
    Marker(k, "Disable", true);
    // Hiding the marker makes PressPackage drop a second press on the same package.
    Marker(k, "Today", false);
    if (message) message->SetText("Come back tomorrow for more reward!");
    if (k >= 0 && k < int(coinExplosion.size()) && coinExplosion[size_t(k)]) {
        coinExplosion[size_t(k)]->SetActive(true);
        StartCoroutine(DisableCoinExplosion(k));
    }
    // Replaces the "Come back tomorrow" text set above, since no sixth day follows.
    if (day == 5 && message) message->SetText("You achieved 5 days rewards.");
    PlaySound(SoundEffect::CoinsPaid);
    if (AdsManager::Instance) AdsManager::Instance->ShowInterstitial();
}

Task DailyBonus::PackageAnimation(int startVal) {
    co_await Wait(0.2);
    for (int k = startVal; k < int(packages.size()); ++k) {
        GameObject* package = packages[size_t(k)];
        if (!package) continue;
        package->rect.localScale = {1.1f, 1.1f};
        co_await Wait(0.1);
        package->rect.localScale = {1, 1};
    }
}

Task DailyBonus::DisableCoinExplosion(int index) {
    co_await Wait(2.0);
    // The index isn't checked here; OnClick checks it before starting the coroutine.
    if (GameObject* effect = coinExplosion[size_t(index)]) effect->SetActive(false);
}

void DailyBonus::OnEnable() {
    // A burst cut short by hiding the panel ends there, rather than greeting the next opening.
    for (GameObject* effect : coinExplosion)
        if (effect) effect->SetActive(false);
    CheckDailyBonus();
}

void DailyBonus::CheckForAchievement(const std::string& id) {
    if (PlayerInfo* profile = PlayerInfo::Instance) profile->CompleteAchievement(id);
}

}  // namespace Morvane
