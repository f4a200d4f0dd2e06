#pragma once
// The two advert network clients the game shows adverts through. The main network serves
// interstitial and rewarded adverts by advert unit id; the backup network serves adverts by placement
// id. A phone build plugs the vendors' SDKs in behind these; the desktop has its own (served_ad_network,
// offline_ad_network).
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

// ---- Main network ----

// What a load asks for: no targeting and no extras.
struct AdRequest {};

struct AdReward {
    std::string type;
    double amount = 0;
};

// One interstitial advert for one unit. Its handlers may be called on any thread; a handler may drop
// the advert object (a new request replaces it), so a client never touches the object after calling one.
class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    std::function<void()> OnAdLoaded;
    std::function<void(const std::string& error)> OnAdFailedToLoad;
    std::function<void()> OnAdOpening;
    std::function<void()> OnAdClosed;
    std::function<void()> OnAdLeavingApplication;

    virtual void LoadAd(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
};

// One rewarded advert for one unit; the same rules as the interstitial.
class RewardedAd {
public:
    virtual ~RewardedAd() = default;
    std::function<void()> OnAdLoaded;
    std::function<void(const std::string& error)> OnAdFailedToLoad;
    std::function<void()> OnAdOpening;
    std::function<void(const std::string& message)> OnAdFailedToShow;
    std::function<void(const AdReward& reward)> OnUserEarnedReward;
    std::function<void()> OnAdClosed;

    virtual void LoadAd(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
    // After a load the network refused, the seconds left until it said it fills again (main thread);
    // none when it didn't say, as most networks don't.
    virtual std::optional<double> SecondsUntilFill() const { return std::nullopt; }
};

class MainAdNetwork {
public:
    virtual ~MainAdNetwork() = default;
    virtual std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) = 0;
    virtual std::unique_ptr<RewardedAd> CreateRewarded(const std::string& adUnitId) = 0;
    AdRequest BuildRequest() const { return {}; }
};

// ---- Backup network ----

enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };

// The listener's callbacks arrive on the main thread.
class BackupAdListener {
public:
    virtual ~BackupAdListener() = default;
    virtual void OnBackupAdsReady(const std::string& placementId) = 0;
    virtual void OnBackupAdsDidError(const std::string& message) = 0;
    virtual void OnBackupAdsDidStart(const std::string& placementId) = 0;
    virtual void OnBackupAdsDidFinish(const std::string& placementId, ShowResult showResult) = 0;
};

class BackupAdNetwork {
public:
    virtual ~BackupAdNetwork() = default;
    virtual void Initialize(const std::string& gameId, bool testMode) = 0;
    // The listener must be removed before it goes.
    virtual void AddListener(BackupAdListener* listener) = 0;
    virtual void RemoveListener(BackupAdListener* listener) = 0;
    virtual void Load(const std::string& placementId) = 0;
    virtual bool IsReady(const std::string& placementId) const = 0;
    virtual void Show(const std::string& placementId) = 0;
    // The seconds until a load of the placement would be filled (0: now); none when the network can't
    // tell, as most can't.
    virtual std::optional<double> SecondsUntilFill(const std::string& placementId) const {
        (void)placementId;
        return std::nullopt;
    }
};

}  // namespace engine
