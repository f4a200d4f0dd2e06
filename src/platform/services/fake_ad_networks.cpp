/*
 * Ad networks driven by hand: a test triggers loading, failure, reward and close, and the handlers
 * run at once inside that call. Each interstitial or rewarded ad enters itself in its network's
 * list when built and leaves it when destroyed, so the lists hold live ads only and the network
 * must outlive them. The backup network has no ad objects; it tells its listeners about placements
 * by id.
 */
#include "platform/services/fake_ad_networks.h"

#include <algorithm>

namespace engine {

FakeInterstitialAd::FakeInterstitialAd(FakeMainAdNetwork& network, std::string unit)
    : unitId(std::move(unit)), network_(network) {
    network_.interstitials.push_back(this);
}

FakeInterstitialAd::~FakeInterstitialAd() {
    std::erase(network_.interstitials, this);
}

void FakeInterstitialAd::Show() {
    ++shows;
    // Cleared before the handler runs, so the handler already sees the ad as used up.
    loaded = false;
    if (OnAdOpening) OnAdOpening();
}

void FakeInterstitialAd::FinishLoading() {
    loaded = true;
    if (OnAdLoaded) OnAdLoaded();
}

void FakeInterstitialAd::FailLoading(const std::string& error) {
    if (OnAdFailedToLoad) OnAdFailedToLoad(error);
}

void FakeInterstitialAd::Close() {
    // Calls a copy, so the handler may replace OnAdClosed or destroy this ad while it runs.
    if (auto handler = OnAdClosed) handler();
}

FakeRewardedAd::FakeRewardedAd(FakeMainAdNetwork& network, std::string unit)
    : unitId(std::move(unit)), network_(network) {
    network_.rewardeds.push_back(this);
}

FakeRewardedAd::~FakeRewardedAd() {
    std::erase(network_.rewardeds, this);
}

void FakeRewardedAd::Show() {
    ++shows;
    loaded = false;
    if (OnAdOpening) OnAdOpening();
}

void FakeRewardedAd::FinishLoading() {
    loaded = true;
    if (OnAdLoaded) OnAdLoaded();
}

void FakeRewardedAd::FailLoading(const std::string& error) {
    if (OnAdFailedToLoad) OnAdFailedToLoad(error);
}

void FakeRewardedAd::EarnReward(const std::string& type, double amount) {
    // Separate from Close, so a test can close an ad with no reward earned.
    if (OnUserEarnedReward) OnUserEarnedReward({type, amount});
}

void FakeRewardedAd::Close() {
    if (auto handler = OnAdClosed) handler();
}

std::unique_ptr<InterstitialAd> FakeMainAdNetwork::CreateInterstitial(const std::string& adUnitId) {
    // Counts every ad ever made; it does not drop when one is destroyed, unlike the list.
    ++interstitialsCreated;
    return std::make_unique<FakeInterstitialAd>(*this, adUnitId);
}

std::unique_ptr<RewardedAd> FakeMainAdNetwork::CreateRewarded(const std::string& adUnitId) {
    ++rewardedCreated;
    return std::make_unique<FakeRewardedAd>(*this, adUnitId);
}

void FakeBackupAdNetwork::Initialize(const std::string& gameId, bool testMode) {
    calls.push_back("Initialize " + gameId + (testMode ? " test" : " live"));
}

void FakeBackupAdNetwork::RemoveListener(BackupAdListener* listener) {
    std::erase(listeners, listener);
}

void FakeBackupAdNetwork::Show(const std::string& placementId) {
    shows.push_back(placementId);
    // A shown placement stays unready until MakeReady names it again.
    ready.erase(placementId);
    for (BackupAdListener* l : listeners) l->OnBackupAdsDidStart(placementId);
}

void FakeBackupAdNetwork::MakeReady(const std::string& placementId) {
    ready.insert(placementId);
    for (BackupAdListener* l : listeners) l->OnBackupAdsReady(placementId);
}

void FakeBackupAdNetwork::Finish(const std::string& placementId, ShowResult result) {
    // Only reports the result; the ready set and the record of shows stay as they are.
    for (BackupAdListener* l : listeners) l->OnBackupAdsDidFinish(placementId, result);
}

}  // namespace engine
