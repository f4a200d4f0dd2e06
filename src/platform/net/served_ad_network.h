#pragma once
// The desktop's main advert network: adverts by unit id from the operator's advert server
// (velmora-server --ads-dir). Loading an advert fetches its description, GET <server>/ads/<unit>
// (a title, a length, a picture address and, for a rewarded unit, a reward type and amount), then its
// picture, both through the web client on its worker thread with short time limits. With no server
// configured every load fails at once with a message saying so, and the backup network serves. The
// request names the app and the device; a device over its share gets 429 "No fill: ...", and the load
// fails with that reason (a rewarded advert keeps the server's "retryAfter"). Handlers run on the main
// thread.
#include <memory>
#include <optional>
#include <string>

#include "platform/net/web_client.h"
#include "platform/services/ad_networks.h"

namespace engine {

class Engine;

// What the advert server says about one unit.
struct ServedAdvert {
    std::string title;
    double seconds = 0;
    std::string imagePath;  // on the same server, below /ads/
    bool rewarded = false;
    AdReward reward;

    // Reads the server's JSON; nullopt (with `error`) for anything else or out of bounds.
    static std::optional<ServedAdvert> Parse(const std::string& body, std::string& error);
};

class ServedAdNetwork : public MainAdNetwork {
public:
    // Bounds of one advert, so a slow or broken server never holds a screen.
    static constexpr double kLongestAdvertSeconds = 120;
    static constexpr size_t kMaxDescriptionBytes = 16 * 1024;
    static constexpr size_t kMaxPictureBytes = 4u << 20;
    static WebOptions Limits(size_t maxBytes);

    // `serverUrl` empty: no server. `engine` (its WebClient and ImageDecoder services) must outlive the
    // network and the adverts it makes.
    ServedAdNetwork(Engine& engine, std::string serverUrl, std::string appId);

    std::unique_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) override;
    std::unique_ptr<RewardedAd> CreateRewarded(const std::string& adUnitId) override;

    // The address of a unit's description.
    std::string DescriptionUrl(const std::string& adUnitId) const;

    struct Loader;

private:
    std::shared_ptr<Loader> MakeLoader(const std::string& adUnitId, bool rewarded) const;

    Engine& engine_;
    std::string serverUrl_;
    std::string appId_;
};

}  // namespace engine
