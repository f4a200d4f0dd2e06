/*
 * Serves the app's own adverts and decides when one may be had. Load settles the outcome at once
 * from the placement, its picture and the fill limits, then posts the result to the main thread;
 * success puts the id in ready_. Show needs that id, opens the advert view, uses the id up and
 * records the time of the show. Those times, on the engine's unscaled clock, are what later loads
 * and SecondsUntilFill are measured against.
 */
#include "platform/services/offline_ad_network.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/services/advert_view.h"
#include "platform/services/assets.h"

namespace engine {

const std::map<std::string, OfflineAdNetwork::Placement>& OfflineAdNetwork::Placements() {
    static const std::map<std::string, Placement> placements{
        {"video", {"Spin the fortune wheel once a day for free coins", 5, false}},
        {"rewardedVideo", {"Watch to the end for free coins", 15, true}},
    };
    return placements;
}

std::string OfflineAdNetwork::PicturePath(const std::string& placementId) {
    return "adverts/" + placementId + ".png";
}

OfflineAdNetwork::OfflineAdNetwork(Engine& engine, Fill fill) : engine_(engine), fill_(fill) {}

// Queued callbacks and an open advert view hold their own share of this flag, so they can still
// read it once the network is gone and then do nothing.
OfflineAdNetwork::~OfflineAdNetwork() {
    *alive_ = false;
}

void OfflineAdNetwork::Initialize(const std::string& gameId, bool testMode) {
    Log::Info("Backup adverts: the app's own placements for game " + gameId +
              (testMode ? " (test mode)" : ""));
}

void OfflineAdNetwork::AddListener(BackupAdListener* listener) {
    // A listener added twice is kept once, so it hears each event once.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void OfflineAdNetwork::RemoveListener(BackupAdListener* listener) {
    std::erase(listeners_, listener);
}

void OfflineAdNetwork::Post(std::function<void()> fn) {
    engine_.mainThread.Post([alive = alive_, fn = std::move(fn)] {
        if (*alive) fn();
    });
}

void OfflineAdNetwork::Tell(const std::function<void(BackupAdListener&)>& call) {
    // The loop walks a copy so that adding or removing cannot invalidate it. The check against the
    // live list skips a listener that an earlier one removed; one added meanwhile first hears the
    // next event.
    auto listeners = listeners_;  // a listener may leave while told
    for (BackupAdListener* listener : listeners)
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) call(*listener);
}

std::optional<double> OfflineAdNetwork::SecondsUntilFill(const std::string& placementId) const {
    auto placement = Placements().find(placementId);
    if (placement == Placements().end()) return std::nullopt;
    const double now = engine_.unscaledTime;
    if (placement->second.rewarded) {
        if (fill_.rewardedPerHour <= 0) return 0.0;
        // The shows of the last hour: the cap lifts when the one `rewardedPerHour` from the newest goes.
        auto hour = std::find_if(rewardedShows_.begin(), rewardedShows_.end(),
                                 [now](double shown) { return now - shown < 3600; });
        // Counts without dropping old entries, since this method is const; a show exactly 3600
        // seconds old no longer counts, as in Refusal.
        const auto inHour = rewardedShows_.end() - hour;
        if (inHour < fill_.rewardedPerHour) return 0.0;
        // With a cap of 5, shows at 100, 200, 300, 400 and 500 and now at 1000, the fifth from the
        // end is 100, so the wait is 100 + 3600 - 1000 = 2700 seconds.
        return *(rewardedShows_.end() - fill_.rewardedPerHour) + 3600 - now;
    }
    if (fill_.interstitialGapSeconds <= 0 || !lastInterstitial_) return 0.0;
    // With a gap of 180, a last show at 100 and now at 150, this gives 130; once the gap has
    // passed the difference is negative and becomes 0.
    return std::max(0.0, *lastInterstitial_ + fill_.interstitialGapSeconds - now);
}

std::string OfflineAdNetwork::Refusal(const Placement& placement) {
    const double now = engine_.unscaledTime;
    if (placement.rewarded) {
        while (!rewardedShows_.empty() && now - rewardedShows_.front() >= 3600) rewardedShows_.pop_front();
        if (fill_.rewardedPerHour > 0 && int(rewardedShows_.size()) >= fill_.rewardedPerHour)
            return "No fill: " + std::to_string(fill_.rewardedPerHour) + " rewarded videos in the last hour";
    } else if (fill_.interstitialGapSeconds > 0 && lastInterstitial_ &&
               now - *lastInterstitial_ < fill_.interstitialGapSeconds) {
        return "No fill: an interstitial less than " + std::to_string(fill_.interstitialGapSeconds) +
               " seconds ago";
    }
    return {};
}

bool OfflineAdNetwork::HasPicture(const std::string& placementId) {
    const auto* assets = engine_.GetService<Assets>();
    if (!assets) return false;
    if (assets != pictureAssets_) {
        pictureAssets_ = assets;
        pictureFound_.clear();
    }
    // A missing picture is remembered too: the lookup runs only when the id is new to the map, and
    // a different Assets object clears it.
    auto [it, added] = pictureFound_.try_emplace(placementId, false);
    if (added) it->second = assets->Exists(PicturePath(placementId));
    return it->second;
}

void OfflineAdNetwork::Load(const std::string& placementId) {
    auto placement = Placements().find(placementId);
    std::string error;
    if (placement == Placements().end())
        error = "No placement \"" + placementId + "\"";
    else if (!HasPicture(placementId))
        error = "The advert of \"" + placementId + "\" is missing from the app's assets";
    else
        error = Refusal(placement->second);
    // The error is captured by value because it was decided when Load was called, not when this
    // runs. Loading does not count towards the limits; only a show does.
    Post([this, placementId, error] {
        if (!error.empty()) return Tell([&](BackupAdListener& l) { l.OnBackupAdsDidError(error); });
        ready_.insert(placementId);
        Tell([&](BackupAdListener& l) { l.OnBackupAdsReady(placementId); });
    });
}

bool OfflineAdNetwork::IsReady(const std::string& placementId) const {
    return ready_.count(placementId) > 0;
}

void OfflineAdNetwork::Show(const std::string& placementId) {
    auto placement = Placements().find(placementId);
    if (!IsReady(placementId) || placement == Placements().end()) {
        // An error alone would leave a caller waiting for the end of the advert, so a failed
        // finish follows it.
        Post([this, placementId] {
            Tell([&](BackupAdListener& l) { l.OnBackupAdsDidError("\"" + placementId + "\" is not ready"); });
            Tell([&](BackupAdListener& l) { l.OnBackupAdsDidFinish(placementId, ShowResult::Failed); });
        });
        return;
    }
    AdvertShow show;
    show.title = placement->second.title;
    show.seconds = placement->second.seconds;
    show.rewarded = placement->second.rewarded;
    show.rewardText = "free coins";
    if (show.rewarded) show.closeText = "Skip";
    if (auto* assets = engine_.GetService<Assets>()) show.picture = assets->Sprite(PicturePath(placementId));
    AdvertView::Handlers handlers;
    // The view may close after the network is destroyed, so the flag is checked before any member
    // is touched.
    handlers.closed = [this, alive = alive_, placementId](bool watched) {
        if (!*alive) return;
        const ShowResult result = watched ? ShowResult::Finished : ShowResult::Skipped;
        Tell([&](BackupAdListener& l) { l.OnBackupAdsDidFinish(placementId, result); });
    };
    // When the view does not open, the placement stays ready and no time is recorded, so it can be
    // shown later without another load.
    if (!AdvertView::Open(engine_, std::move(show), std::move(handlers))) {
        Tell([&](BackupAdListener& l) { l.OnBackupAdsDidError("Another advert is on the screen"); });
        Tell([&](BackupAdListener& l) { l.OnBackupAdsDidFinish(placementId, ShowResult::Failed); });
        return;
    }
    ready_.erase(placementId);  // shown: it has to be loaded again
    if (placement->second.rewarded)
        rewardedShows_.push_back(engine_.unscaledTime);
    else
        lastInterstitial_ = engine_.unscaledTime;
    Tell([&](BackupAdListener& l) { l.OnBackupAdsDidStart(placementId); });
}

}  // namespace engine
