#pragma once
// The desktop's backup advert network: the app's own adverts, made with its assets, so it serves
// offline. Two placements: "video", an interstitial, and "rewardedVideo", a rewarded video that can be
// skipped (a skipped one ends as skipped). Each shows its picture from the asset folder,
// adverts/<placement>.png, through the full-screen advert view. Like a real network it does not fill
// every load: so many rewarded videos an hour and an interstitial at most so often (on the engine's
// unscaled clock); a load beyond that fails with "No fill: ...".
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/services/ad_networks.h"

namespace engine {

class Assets;
class Engine;

// How often the offline network serves; 0 lifts either limit.
struct OfflineAdFill {
    int rewardedPerHour = 5;
    int interstitialGapSeconds = 180;
};

class OfflineAdNetwork : public BackupAdNetwork {
public:
    struct Placement {
        std::string title;
        double seconds = 5;
        bool rewarded = false;
    };
    using Fill = OfflineAdFill;
    // The built-in placements by id.
    static const std::map<std::string, Placement>& Placements();
    static std::string PicturePath(const std::string& placementId);

    // `engine` must outlive the network; its Assets service supplies the pictures.
    explicit OfflineAdNetwork(Engine& engine, Fill fill = {});
    ~OfflineAdNetwork() override;

    void Initialize(const std::string& gameId, bool testMode) override;
    void AddListener(BackupAdListener* listener) override;
    void RemoveListener(BackupAdListener* listener) override;
    // Ready on the next frame when the placement and its picture exist and the fill allows it; an error
    // otherwise.
    void Load(const std::string& placementId) override;
    bool IsReady(const std::string& placementId) const override;
    void Show(const std::string& placementId) override;
    // From the fill on the unscaled clock: 0 while a load would be filled, else until the oldest
    // rewarded video of the hour is an hour old or the interstitial gap has passed.
    std::optional<double> SecondsUntilFill(const std::string& placementId) const override;

private:
    // Callbacks always come on a later frame, never inside a call.
    void Post(std::function<void()> fn);
    void Tell(const std::function<void(BackupAdListener&)>& call);
    // Why a load of this placement is not filled now; empty when it is.
    std::string Refusal(const Placement& placement);
    // Whether the asset folder holds the placement's picture: looked up once per folder, since a
    // simulation loads an advert after every game.
    bool HasPicture(const std::string& placementId);

    Engine& engine_;
    Fill fill_;
    std::deque<double> rewardedShows_;  // the shows of the last hour, oldest first
    std::optional<double> lastInterstitial_;
    std::vector<BackupAdListener*> listeners_;
    std::set<std::string> ready_;
    const Assets* pictureAssets_ = nullptr;  // the folder pictureFound_ was looked up in
    std::map<std::string, bool> pictureFound_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace engine
