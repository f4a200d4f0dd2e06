#pragma once
// Recording fakes of the two advert networks for tests: every call is noted, and the test decides
// when each advert loads, fails, shows, earns its reward or closes.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/services/ad_networks.h"

namespace engine {

class FakeMainAdNetwork;

class FakeInterstitialAd : public InterstitialAd {
public:
    FakeInterstitialAd(FakeMainAdNetwork& network, std::string unitId);
    ~FakeInterstitialAd() override;
    void LoadAd(const AdRequest&) override { ++loads; }
    bool IsLoaded() const override { return loaded; }
    void Show() override;

    // The network's side of the story.
    void FinishLoading();
    void FailLoading(const std::string& error);
    void Close();

    std::string unitId;
    int loads = 0, shows = 0;
    bool loaded = false;

private:
    FakeMainAdNetwork& network_;
};

class FakeRewardedAd : public RewardedAd {
public:
    FakeRewardedAd(FakeMainAdNetwork& network, std::string unitId);
    ~FakeRewardedAd() override;
    void LoadAd(const AdRequest&) override { ++loads; }
    bool IsLoaded() const override { return loaded; }
    void Show() override;

    void FinishLoading();
    void FailLoading(const std::string& error);
    void EarnReward(const std::string& type, double amount);
    void Close();
    std::optional<double> SecondsUntilFill() const override { return untilFill; }

    std::string unitId;
    int loads = 0, shows = 0;
    bool loaded = false;
    std::optional<double> untilFill;  // what the network says of its next fill

private:
    FakeMainAdNetwork& network_;
};

class FakeMainAdNetwork : public MainAdNetwork {
public:
    std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) override;
    std::unique_ptr<RewardedAd> CreateRewarded(const std::string& adUnitId) override;

    // The newest advert of each kind that still exists; null when none does.
    FakeInterstitialAd* interstitial() const {
        return interstitials.empty() ? nullptr : interstitials.back();
    }
    FakeRewardedAd* rewarded() const { return rewardeds.empty() ? nullptr : rewardeds.back(); }

    int interstitialsCreated = 0, rewardedCreated = 0;
    std::vector<FakeInterstitialAd*> interstitials;  // live ones, oldest first
    std::vector<FakeRewardedAd*> rewardeds;
};

class FakeBackupAdNetwork : public BackupAdNetwork {
public:
    void Initialize(const std::string& gameId, bool testMode) override;
    void AddListener(BackupAdListener* listener) override { listeners.push_back(listener); }
    void RemoveListener(BackupAdListener* listener) override;
    void Load(const std::string& placementId) override { loads.push_back(placementId); }
    bool IsReady(const std::string& placementId) const override { return ready.count(placementId) > 0; }
    void Show(const std::string& placementId) override;
    std::optional<double> SecondsUntilFill(const std::string& placementId) const override {
        auto it = untilFill.find(placementId);
        return it == untilFill.end() ? std::nullopt : std::optional<double>(it->second);
    }

    // A placement becomes ready (and the listeners hear so); a shown one ends with `result`.
    void MakeReady(const std::string& placementId);
    void Finish(const std::string& placementId, ShowResult result);

    std::vector<std::string> calls;  // "Initialize <gameId> <testMode>", "Show <placement>"
    std::vector<std::string> loads;
    std::vector<std::string> shows;
    std::set<std::string> ready;
    std::map<std::string, double> untilFill;  // by placement: what the network says of its next fill
    std::vector<BackupAdListener*> listeners;
};

}  // namespace engine
