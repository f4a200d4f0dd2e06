/*
 * Loads and shows interstitial and rewarded ads from a main network, with a backup network as the
 * fallback, and turns an earned reward into coins for the player. Start begins loading on both
 * networks, and closing a main ad starts the next load. The code allows for main network callbacks
 * off the main thread: their reloads go through OnMainThread, and a reward only leaves an amount
 * and a flag that Update picks up on a later frame. Instance holds the current manager, and the
 * ids must be set before Start uses them.
 */
#include "profile/ads_manager.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/storage/pref_store.h"
#include "profile/app_config.h"
#include "profile/player_info.h"

namespace Morvane {

AdsManager* AdsManager::Instance = nullptr;

namespace {

// An amount as the network gave it, in its shortest exact form: 10, 2.5.
std::string FormatAmount(double amount) {
    char text[32];
    auto [end, ec] = std::to_chars(text, text + sizeof text, amount);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

}  // namespace

AdsManager* CreateAdsManager(engine::Engine& engine) {
    AppConfig config = engine.GetService<AppConfig>() ? *engine.GetService<AppConfig>() : AppConfig{};
    GameObject* obj = engine.Create("AdsManager");
    obj->SetActive(false);  // the ids are set before the manager awakes
    auto* manager = obj->AddComponent<AdsManager>();
    manager->gameId = config.adBackupGameId;
    manager->appID = config.adAppId;
    manager->interstitialAdUnitId = config.adInterstitialUnitId;
    manager->rewardAdUnitId = config.adRewardedUnitId;
    obj->SetActive(true);
    return manager;
}

// Turns a network's amount into whole coins: 2.5 gives 2, 3.5 gives 4 and 0.5 gives 0. The negated
// comparison below also sends NaN to 0.
int32_t AdsManager::RoundReward(double amount) {
    // The default rounding mode sends a half to the even neighbour. A network has no business taking
    // coins away, so nothing below 0 is credited.
    if (!(amount > 0)) return 0;
    const double whole = std::nearbyint(amount);
    // Checked before the cast, since converting a double outside int32_t's range is undefined; 3e9
    // becomes 2147483647.
    if (whole >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(whole);
}

// ---- Lifecycle ----

void AdsManager::Awake() {
    // A second manager destroys itself and leaves Instance alone. An Instance already marked
    // destroyed doesn't count, so the new one takes over.
    if (Instance && Instance != this && !Instance->destroyed()) {
        duplicate_ = true;
        gameObject()->engine().Destroy(gameObject());
        return;
    }
    Instance = this;
    // OnMainThread compares against this id, so it has to be recorded before Start makes the
    // requests that lead to callbacks.
    mainThread_ = std::this_thread::get_id();
    gameObject()->engine().DontDestroyOnLoad(gameObject());
    SetUpdateIdle(true);  // crediting waits for whatever frame comes next
}

void AdsManager::Start() {
    if (duplicate_) return;
    RequestInterstitial();
    RequestRewarded();
    if (engine::BackupAdNetwork* backup = BackupNetwork()) {
        backup->Initialize(gameId, false);
        backup->AddListener(this);
        listening_ = true;
    }
    LoadBackupInterstitialAd();
    LoadBackupRewardedAds();
}

void AdsManager::Update() {
    // Ads replaced earlier are freed here, once the callback that replaced them has returned.
    retiredInterstitials_.clear();
    retiredRewarded_.clear();
    PlayerInfo* profile = PlayerInfo::Instance;
    // The profile is tested first, so a reward earned before there is one stays pending. The
    // exchange reads and clears the flag in one step, so the next frame doesn't credit it again.
    if (!profile || !giveReward.exchange(false, std::memory_order_acquire)) return;
    profile->MoveCoins(CoinAction::Add, rewardAmount.load(std::memory_order_relaxed), Actions::FreeVideo);
}

// Closures already posted share this flag and do nothing once it is false. It is cleared ahead of
// the duplicate test, so that holds for duplicates too.
void AdsManager::OnDestroy() {
    *alive_ = false;
    if (duplicate_) return;
    if (listening_)
        if (engine::BackupAdNetwork* backup = BackupNetwork()) backup->RemoveListener(this);
    if (Instance == this) Instance = nullptr;
}

engine::MainAdNetwork* AdsManager::MainNetwork() const {
    return gameObject()->engine().GetService<engine::MainAdNetwork>();
}

engine::BackupAdNetwork* AdsManager::BackupNetwork() const {
    return gameObject()->engine().GetService<engine::BackupAdNetwork>();
}

// Runs fn at once when already on the main thread, otherwise queues it. The closure carries the
// shared alive flag, because the manager can be destroyed before the queue reaches it.
void AdsManager::OnMainThread(std::function<void()> fn) {
    if (std::this_thread::get_id() == mainThread_) return fn();
    gameObject()->engine().mainThread.Post([alive = alive_, fn = std::move(fn)] {
        if (*alive) fn();
    });
}

// ---- The screens' calls ----

void AdsManager::_ShowAds() {
    auto* store = gameObject()->engine().GetService<engine::PrefStore>();
    const int n = store ? store->GetInt(kAppOpenKey, 0) : 0;
    if (isAppOpened) return;
    // n is the number of opens counted before this one, so n + 1 is this one, and an interstitial
    // is tried only when that exceeds kAppOpensBeforeAdvert. With a limit of 3, the fourth open
    // would be the first to try.
    if (n + 1 > kAppOpensBeforeAdvert) ShowInterstitial();
    // The store's next save, or the app's exit, keeps the count.
    if (store) store->SetInt(kAppOpenKey, n + 1);
    isAppOpened = true;
}

void AdsManager::ShowInterstitial() {
    if (interstitial && interstitial->IsLoaded()) {
        interstitial->Show();
        return;
    }
    RequestInterstitial();
    ShowBackupInterstitialAd();
}

// True means a video was asked to show, not that a reward was earned; that comes later through the
// handlers. False means neither network had one ready, and a load has been asked for where a
// network exists.
bool AdsManager::ShowRewardVideo() {
    if (rewardedAd && rewardedAd->IsLoaded()) {
        rewardedAd->Show();
        return true;
    }
    RequestRewarded();
    return ShowBackupRewardedVideo();
}

bool AdsManager::RewardVideoReady() const {
    if (rewardedAd && rewardedAd->IsLoaded()) return true;
    engine::BackupAdNetwork* backup = BackupNetwork();
    return backup && backup->IsReady(rewardAdUnitId_Backup);
}

// 0 means a video is ready now, a positive value is the shorter known wait, and empty means no
// network gives a usable one. Waits of 12 and 5 give 5; 0 and 5 also give 5, since a wait of 0 is
// passed over.
std::optional<double> AdsManager::RewardVideoIn() const {
    if (RewardVideoReady()) return 0.0;
    std::optional<double> soonest;
    engine::BackupAdNetwork* backup = BackupNetwork();
    // A wait that has run out with nothing loaded tells nothing more: the next load finds out.
    for (std::optional<double> wait :
         {rewardedAd ? rewardedAd->SecondsUntilFill() : std::nullopt,
          backup ? backup->SecondsUntilFill(rewardAdUnitId_Backup) : std::nullopt})
        if (wait && *wait > 0 && (!soonest || *wait < *soonest)) soonest = wait;
    return soonest;
}

// ---- Loading ----

void AdsManager::RequestInterstitial() {
    engine::MainAdNetwork* network = MainNetwork();
    if (!network) return;
    // When OnAdClosed fires on the main thread, this runs inside that ad's own callback.
    // Destroying the ad here would destroy the function still running, so it is parked until the
    // next Update.
    if (interstitial) retiredInterstitials_.push_back(std::move(interstitial));
    interstitial = network->CreateInterstitial(interstitialAdUnitId);
    if (!interstitial) return;
    // The handlers are set before LoadAd so that an event raised during that call is not missed.
    interstitial->OnAdLoaded = [this] { HandleOnAdLoaded(); };
    interstitial->OnAdFailedToLoad = [this](const std::string& error) { HandleOnAdFailedToLoad(error); };
    interstitial->OnAdOpening = [this] { HandleOnAdOpened(); };
    interstitial->OnAdClosed = [this] { HandleOnAdClosed(); };
    interstitial->OnAdLeavingApplication = [this] { HandleOnAdLeavingApplication(); };
    interstitial_request = std::make_unique<engine::AdRequest>(network->BuildRequest());
    interstitial->LoadAd(*interstitial_request);
}

void AdsManager::RequestRewarded() {
    engine::MainAdNetwork* network = MainNetwork();
    if (!network) return;
    // Parked for the same reason as a replaced interstitial: HandleRewardedAdClosed can get here
    // from the ad's own callback.
    if (rewardedAd) retiredRewarded_.push_back(std::move(rewardedAd));
    rewardedAd = network->CreateRewarded(rewardAdUnitId);
    if (!rewardedAd) return;
    rewardedAd->OnAdLoaded = [this] { HandleRewardedAdLoaded(); };
    rewardedAd->OnAdFailedToLoad = [this](const std::string& error) { HandleRewardedAdFailedToLoad(error); };
    rewardedAd->OnAdOpening = [this] { HandleRewardedAdOpening(); };
    rewardedAd->OnAdFailedToShow = [this](const std::string& message) {
        HandleRewardedAdFailedToShow(message);
    };
    rewardedAd->OnUserEarnedReward = [this](const engine::AdReward& reward) {
        HandleUserEarnedReward(reward);
    };
    rewardedAd->OnAdClosed = [this] { HandleRewardedAdClosed(); };
    rewarded_request = std::make_unique<engine::AdRequest>(network->BuildRequest());
    rewardedAd->LoadAd(*rewarded_request);
}

void AdsManager::LoadBackupInterstitialAd() {
    if (engine::BackupAdNetwork* backup = BackupNetwork()) backup->Load(interstitialAdUnitId_Backup);
}

void AdsManager::LoadBackupRewardedAds() {
    if (engine::BackupAdNetwork* backup = BackupNetwork()) backup->Load(rewardAdUnitId_Backup);
}

void AdsManager::ShowBackupInterstitialAd() {
    engine::BackupAdNetwork* backup = BackupNetwork();
    if (!backup) return;
    if (backup->IsReady(interstitialAdUnitId_Backup))
        backup->Show(interstitialAdUnitId_Backup);
    else
        backup->Load(interstitialAdUnitId_Backup);
}

bool AdsManager::ShowBackupRewardedVideo() {
    engine::BackupAdNetwork* backup = BackupNetwork();
    if (!backup) return false;
    if (backup->IsReady(rewardAdUnitId_Backup)) {
        backup->Show(rewardAdUnitId_Backup);
        return true;
    }
    backup->Load(rewardAdUnitId_Backup);
    return false;
}

// ---- Main network handlers ----

void AdsManager::HandleOnAdLoaded() {
    engine::Log::Info("HandleAdLoaded event received");
}

void AdsManager::HandleOnAdFailedToLoad(const std::string& error) {
    engine::Log::Info("HandleFailedToReceiveAd event received with message: " + error);
}

void AdsManager::HandleOnAdOpened() {
    engine::Log::Info("HandleAdOpened event received");
}

void AdsManager::HandleOnAdClosed() {
    engine::Log::Info("HandleAdClosed event received");
    OnMainThread([this] { RequestInterstitial(); });
}

void AdsManager::HandleOnAdLeavingApplication() {
    engine::Log::Info("HandleAdLeavingApplication event received");
}

void AdsManager::HandleRewardedAdLoaded() {
    engine::Log::Info("HandleRewardedAdLoaded event received");
}

void AdsManager::HandleRewardedAdFailedToLoad(const std::string& error) {
    engine::Log::Info("HandleRewardedAdFailedToLoad event received with message: " + error);
}

void AdsManager::HandleRewardedAdOpening() {
    engine::Log::Info("HandleRewardedAdOpening event received");
}

void AdsManager::HandleRewardedAdFailedToShow(const std::string& message) {
    engine::Log::Info("HandleRewardedAdFailedToShow event received with message: " + message);
}

void AdsManager::HandleUserEarnedReward(const engine::AdReward& reward) {
    engine::Log::Info("HandleRewardedAdRewarded event received for " + FormatAmount(reward.amount) + " " +
                      reward.type);
    // The amount goes in before the release store of the flag, so the acquiring exchange in
    // Update, once it sees the flag, sees this amount too. An amount of 2.5 is stored as 2.
    rewardAmount.store(RoundReward(reward.amount), std::memory_order_relaxed);
    giveReward.store(true, std::memory_order_release);
}

void AdsManager::HandleRewardedAdClosed() {
    engine::Log::Info("HandleRewardedAdClosed event received");
    OnMainThread([this] { RequestRewarded(); });
}

// ---- Backup network ----

void AdsManager::OnBackupAdsReady(const std::string& placementId) {
    engine::Log::Info("OnBackupAdsReady : " + placementId);
}

void AdsManager::OnBackupAdsDidError(const std::string& message) {
    engine::Log::Info("OnBackupAdsDidError : " + message);
}

void AdsManager::OnBackupAdsDidStart(const std::string& placementId) {
    engine::Log::Info("OnBackupAdsDidStart : " + placementId);
}

// Sorts by placement: an interstitial is loaded again whatever its result, while a rewarded video
// raises the flag for Update only on Finished, so a skipped or failed one pays nothing.
void AdsManager::OnBackupAdsDidFinish(const std::string& placementId, engine::ShowResult showResult) {
    if (placementId == interstitialAdUnitId_Backup) {
        LoadBackupInterstitialAd();
    } else if (placementId == rewardAdUnitId_Backup) {
        switch (showResult) {
            case engine::ShowResult::Failed:
                engine::Log::Warning(kBackupFailedWarning);
                break;
            case engine::ShowResult::Finished:
                giveReward.store(true, std::memory_order_release);
                LoadBackupRewardedAds();
                break;
            case engine::ShowResult::Skipped:
                break;
        }
    }
}

}  // namespace Morvane
