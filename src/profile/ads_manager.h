#pragma once
// AdsManager: full-screen adverts at the app's fixed moments (interstitials) and rewarded videos that
// pay coins. It keeps one advert of each kind loading or loaded on the main network (by advert unit
// id) and on the backup network (by placement), falls back to the backup network when the main one
// has nothing loaded, credits a watched video's coins in the frame loop, and shows an interstitial on
// app open from the fifth counted run on. One manager lives for the whole run.
//
// It sits in the profile layer because every layer above calls it: the economy panels here, the
// results dialog, the home screen and its panels.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/ad_networks.h"
#include "profile/game_manager.h"

namespace engine {
class Engine;
}

namespace Morvane {

class AdsManager : public GameManager, public engine::BackupAdListener {
public:
    static AdsManager* Instance;
    // The app-open count: runs that reached the home screen.
    static constexpr const char* kAppOpenKey = "AppOpen";
    static constexpr int kAppOpensBeforeAdvert = 4;
    // Logged when a backup rewarded video ends in an error.
    static constexpr const char* kBackupFailedWarning = "The ad did not finish due to an error.";

    std::unique_ptr<engine::InterstitialAd> interstitial;
    std::unique_ptr<engine::AdRequest> interstitial_request;
    std::unique_ptr<engine::RewardedAd> rewardedAd;
    std::unique_ptr<engine::AdRequest> rewarded_request;
    std::string gameId;
    std::string interstitialAdUnitId_Backup = "video";
    std::string rewardAdUnitId_Backup = "rewardedVideo";
    std::string appID;  // the main network's application id; its client is given it when installed
    std::string interstitialAdUnitId;
    std::string rewardAdUnitId;
    // The reward hand-over: a handler writes the amount, then raises the flag (release); the frame
    // loop tests and clears the flag (acquire) and credits the amount that came with it.
    std::atomic<bool> giveReward{false};
    std::atomic<int32_t> rewardAmount{1000};
    bool isAppOpened = false;

    // ---- Called by the screens (test Instance first; only the watch-video dialog relies on it) ----
    // The app-open advert: counts this run once and shows an interstitial from the fifth run on.
    void _ShowAds();
    // Shows the main network's interstitial, else the backup one; nothing when neither is ready.
    void ShowInterstitial();
    // True when a rewarded video is being shown; false after asking both networks to load one.
    bool ShowRewardVideo();
    // Whether either network has a rewarded video ready to show now.
    bool RewardVideoReady() const;
    // The seconds until a rewarded video is expected: 0 when one is ready, else the soonest fill a
    // network named; none when neither can tell.
    std::optional<double> RewardVideoIn() const;

    // ---- Loading ----
    void RequestInterstitial();
    void RequestRewarded();
    void LoadBackupInterstitialAd();
    void LoadBackupRewardedAds();
    void ShowBackupInterstitialAd();
    bool ShowBackupRewardedVideo();

    // ---- Main network handlers (any thread) ----
    void HandleOnAdLoaded();
    void HandleOnAdFailedToLoad(const std::string& error);
    void HandleOnAdOpened();
    void HandleOnAdClosed();
    void HandleOnAdLeavingApplication();
    void HandleRewardedAdLoaded();
    void HandleRewardedAdFailedToLoad(const std::string& error);
    void HandleRewardedAdOpening();
    void HandleRewardedAdFailedToShow(const std::string& message);
    void HandleUserEarnedReward(const engine::AdReward& reward);
    void HandleRewardedAdClosed();

    // ---- Backup network listener (main thread) ----
    void OnBackupAdsReady(const std::string& placementId) override;
    void OnBackupAdsDidError(const std::string& message) override;
    void OnBackupAdsDidStart(const std::string& placementId) override;
    void OnBackupAdsDidFinish(const std::string& placementId, engine::ShowResult showResult) override;

    // A reward amount as whole coins: the nearest, a half to the even neighbour, held in 32 bits.
    static int32_t RoundReward(double amount);

protected:
    void Awake() override;   // creation: the first manager of the run stays, a later one removes itself
    void Start() override;   // loads an advert of each kind on both networks
    void Update() override;  // credits a watched video's coins; frees replaced adverts
    void OnDestroy() override;

private:
    engine::MainAdNetwork* MainNetwork() const;
    engine::BackupAdNetwork* BackupNetwork() const;
    // Runs `fn` now on the main thread, or carries it over to the next frame from any other.
    void OnMainThread(std::function<void()> fn);

    bool duplicate_ = false;
    bool listening_ = false;
    std::thread::id mainThread_;
    // Adverts a new request replaced: their handler may still be running, so they go next frame.
    std::vector<std::unique_ptr<engine::InterstitialAd>> retiredInterstitials_;
    std::vector<std::unique_ptr<engine::RewardedAd>> retiredRewarded_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The object "AdsManager" with the manager on it, its ids from the AppConfig service; it makes itself
// persistent. The first scene builds it.
AdsManager* CreateAdsManager(engine::Engine& engine);

}  // namespace Morvane
