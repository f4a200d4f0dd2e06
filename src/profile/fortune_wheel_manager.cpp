#include "profile/fortune_wheel_manager.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/storage/pref_store.h"
#include "profile/ads_manager.h"
#include "profile/player_info.h"
#include "profile/stored_date.h"

namespace Morvane {

namespace {
constexpr const char* kCountdown = "CheckSpinTime";
constexpr float kTurnSeconds = 4;
// The coins of a spin under way: stored with the lock as the spin starts, cleared when they are paid.
constexpr const char* kPendingReward = "PendingTurnReward";

// The coins a sector shows; 0 when its text is not a plain amount.
int32_t ShownCoins(const FortuneWheelSector& sector) {
    int32_t coins = 0;
    const std::string& text = sector.RewardValue;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), coins);
    return ec == std::errc() && end == text.data() + text.size() && coins > 0 ? coins : 0;
}

// Credits a reward and clears the one waiting, in one commit; a `lockFrom` date starts the lock again.
void Credit(engine::Engine& e, int32_t coins, const std::string& lockFrom) {
    auto* store = e.GetService<engine::PrefStore>();
    std::optional<PlayerInfo::OneCommit> reward;
    if (PlayerInfo::Instance) reward.emplace(*PlayerInfo::Instance);
    if (store) {
        if (!lockFrom.empty()) store->SetString(FortuneWheelManager::LAST_TURN_TIME, lockFrom);
        store->DeleteKey(kPendingReward);
    }
    if (PlayerInfo* profile = PlayerInfo::Instance)
        profile->MoveCoins(CoinAction::Add, coins, Actions::DailySpin);
    else if (store)
        store->Save();
}
}  // namespace

void FortuneWheelManager::PayInterruptedSpin(engine::Engine& e) {
    auto* store = e.GetService<engine::PrefStore>();
    if (!store || !store->HasKey(kPendingReward)) return;
    const int32_t coins = store->GetInt(kPendingReward);
    if (coins <= 0) {
        store->DeleteKey(kPendingReward);
        store->Save();
        return;
    }
    engine::Log::Info("The fortune wheel's interrupted spin pays its " + std::to_string(coins) + " coins");
    Credit(e, coins, "");
}

float FortuneWheelManager::SectorAngle(int j) const {
    // Whole-degree division, as in the panel's SectorCentre; the two must agree or the wheel stops
    // off its label. Eight sectors give a step of 45: sector 0 sits at 45, sector 7 at 360.
    const int step = Sectors.empty() ? 0 : 360 / int(Sectors.size());
    return float(step * (j + 1));
}

void FortuneWheelManager::Awake() {
    for (const FortuneWheelSector& sector : Sectors)
        if (sector.ValueTextObject)
            if (auto* label = sector.ValueTextObject->GetComponent<Text>())
                label->SetText(sector.RewardValue);
}

void FortuneWheelManager::Start() {
    StartCountdown();
}

void FortuneWheelManager::OnEnable() {
    if (EarnCoinPanel) EarnCoinPanel->SetActive(false);
    for (GameObject* effect : explosion)
        if (effect) effect->SetActive(false);
}

void FortuneWheelManager::StartCountdown() {
    // Repeats from a second on; the first check is now, and may stop the timer at once.
    CancelInvoke(kCountdown);
    InvokeRepeating(
        kCountdown, [this] { CheckSpinTime(); }, 1, 1);
    CheckSpinTime();
}

void FortuneWheelManager::TurnWheel(bool) {
    if (Sectors.empty()) return;
    _currentLerpRotationTime = 0;
    int32_t total = 0;
    for (const FortuneWheelSector& sector : Sectors) total += sector.Probability;
    const int r = engine::Random::Range(1, total);
    _finalSector = 0;
    _finalAngle = SectorAngle(0) + 1800;
    int32_t sum = 0;
    for (int j = 0; j < int(Sectors.size()); ++j) {
        sum += Sectors[size_t(j)].Probability;
        if (sum >= r) {
            _finalSector = j;
            _finalAngle = SectorAngle(j) + 1800;
            break;
        }
    }
    // The outcome is kept with the lock from the start, in one commit: a spin cut short is paid at the
    // next start instead of spun again.
    engine::Engine& e = gameObject()->engine();
    if (auto* store = e.GetService<engine::PrefStore>()) {
        store->SetString(LAST_TURN_TIME, NowUtcDateText(e));
        if (const int32_t coins = ShownCoins(Sectors[size_t(_finalSector)]))
            store->SetInt(kPendingReward, coins);
        else
            store->DeleteKey(kPendingReward);
        store->Save();
    }
    _isStarted = true;
    if (Spin) Spin->interactable = false;
    SetUpdateIdle(false);
}

void FortuneWheelManager::Update() {
    if (!_isStarted) {
        SetUpdateIdle(true);
        return;
    }
    _currentLerpRotationTime += float(gameObject()->engine().deltaTime);
    const float t = _currentLerpRotationTime;
    if (t > kTurnSeconds) {
        _currentLerpRotationTime = kTurnSeconds;
        // Without this, each later frame would pass the time limit again and pay again.
        _isStarted = false;
        // Drops the five extra turns, so sector 1's 1890 becomes 90 and the next spin starts from
        // there. Kept whole, it would leave the next target, 2160 at most, hardly any way to turn.
        _startAngle = std::fmod(_finalAngle, 360.f);
        SetUpdateIdle(true);
        Sectors[size_t(_finalSector)].RewardCallback.Invoke();
        return;
    }
    // The factor is 1 / kTurnSeconds and has to change with it.
    const float p = t * 0.25f;
    // This curve has zero speed at both ends and is halfway at half time: p = 0.5 gives 0.125 * 4
    // = 0.5.
    float e = p * p * p * (p * (6 * p - 15) + 10);
    e = e < 0 ? 0 : e > 1 ? 1 : e;
    const float angle = _startAngle + (_finalAngle - _startAngle) * e;
    if (Circle) Circle->rect.localRotation = -angle;
}

void FortuneWheelManager::RewardCoins(int32_t awardCoins) {
    engine::Engine& e = gameObject()->engine();
    if (EarnCoinPanel) {
        if (GameObject* coins = EarnCoinPanel->Find("Coins"))
            if (auto* label = coins->GetComponent<Text>()) label->SetText(std::to_string(awardCoins));
        EarnCoinPanel->SetActive(true);
    }
    // The lock, the coins and their ledger entry are one commit.
    Credit(e, awardCoins, NowUtcDateText(e));
    StartCountdown();
    for (GameObject* effect : explosion)
        if (effect) effect->SetActive(true);
    PlaySound(SoundEffect::CoinsPaid);
    if (AdsManager::Instance) AdsManager::Instance->ShowInterstitial();
}

void FortuneWheelManager::CheckSpinTime() {
    engine::Engine& e = gameObject()->engine();
    auto* store = e.GetService<engine::PrefStore>();
    std::optional<WallSeconds> last = store ? ReadStoredDate(*store, LAST_TURN_TIME) : std::nullopt;
    // With no date to read, or no store, the wheel counts as ready and the label keeps its text.
    if (!last) {
        if (Spin) Spin->interactable = true;
        CancelInvoke(kCountdown);
        return;
    }
    const auto now = NowUtcWall(e);
    if (WholeDays(*last, now) < 1) {
        if (Spin) Spin->interactable = false;
        // What is left of the day, a second short of it (a minute after the reward reads 23:58:59).
        // For elapsed times of 0 to 24 hours this is 23 − hours, 59 − minutes, 59 − seconds; a clock
        // set back before the reward counts on past 24 hours rather than into "23:60:89".
        const long long elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *last).count();
        // A clock set back to an hour before the reward gives 86399 + 3600 = 89999, shown as
        // 24:59:59.
        const long long left = 86399 - elapsed;
        char buf[64];
        std::snprintf(buf, sizeof buf, "Next Spin : %02lld:%02lld:%02lld", left / 3600, left % 3600 / 60,
                      left % 60);
        if (time) time->SetText(buf);
    } else {
        if (Spin) Spin->interactable = true;
        CancelInvoke(kCountdown);
        if (time) time->SetText("Ready to Spin!");
    }
}

}  // namespace Morvane
