/*
 * Fetches one advert per load in two steps, first a JSON description and then its picture, and
 * puts the result on the screen through AdvertView. The shared work sits in a Loader, which an
 * interstitial or rewarded object owns and wires to its public handlers. Web answers and the
 * view's events reach the Loader through weak pointers, so dropping the advert object silences
 * them. A load that isn't overtaken ends in Loaded or, through Fail, back in Idle. A show needs
 * Loaded and uses the load up, so another advert needs another LoadAd.
 */
#include "platform/net/served_ad_network.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/net/http_exchange.h"
#include "platform/services/advert_view.h"
#include "platform/services/device.h"
#include "platform/ui/sprite.h"

namespace engine {

namespace {

constexpr size_t kMaxTitleBytes = 200;
constexpr size_t kMaxRewardTypeBytes = 64;
constexpr double kMaxRewardAmount = 1e9;
constexpr double kLongestRetryAfter = 24 * 60 * 60;

// The server's reason for not filling a request, from its {"error": ..., "retryAfter": N} answer.
struct Refusal {
    std::string error = "No fill";
    std::optional<double> retryAfter;
};

// Passing false to parse turns bad JSON into a discarded value instead of an exception; that isn't
// an object, so the defaults stand. The two fields are judged separately: an error text over 200
// bytes leaves "No fill" in place, while a retryAfter of 30 beside it still counts.
Refusal ReadRefusal(const std::string& body) {
    Refusal refusal;
    nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object()) return refusal;
    auto error = json.find("error");
    if (error != json.end() && error->is_string() &&
        error->get_ref<const std::string&>().size() <= kMaxTitleBytes)
        refusal.error = error->get<std::string>();
    // A day at most: a server that names more is taken as not saying.
    auto retry = json.find("retryAfter");
    if (retry != json.end() && retry->is_number() && retry->get<double>() >= 0 &&
        retry->get<double>() <= kLongestRetryAfter)
        refusal.retryAfter = retry->get<double>();
    return refusal;
}

}  // namespace

// The comma in the early returns sets `error` first and then yields nullopt. A half-read advert
// doesn't get out, because the fields go into a local that is returned at the end.
std::optional<ServedAdvert> ServedAdvert::Parse(const std::string& body, std::string& error) {
    nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object()) return error = "the advert server's answer is not a JSON object", std::nullopt;
    ServedAdvert advert;
    auto text = [&](const char* key, size_t limit, std::string& out) {
        auto it = json.find(key);
        if (it == json.end() || !it->is_string() || it->get_ref<const std::string&>().size() > limit)
            return false;
        out = it->get<std::string>();
        return true;
    };
    std::string kind;
    if (!text("kind", 32, kind) || (kind != "interstitial" && kind != "rewarded"))
        return error = "the advert has no kind", std::nullopt;
    advert.rewarded = kind == "rewarded";
    if (!text("title", kMaxTitleBytes, advert.title)) return error = "the advert has no title", std::nullopt;
    if (!text("image", 512, advert.imagePath) || !advert.imagePath.starts_with("/ads/"))
        return error = "the advert has no picture on its server", std::nullopt;
    auto seconds = json.find("seconds");
    if (seconds == json.end() || !seconds->is_number() || !(seconds->get<double>() > 0) ||
        seconds->get<double>() > ServedAdNetwork::kLongestAdvertSeconds)
        return error = "the advert's length is missing or out of range", std::nullopt;
    advert.seconds = seconds->get<double>();
    // An interstitial's reward isn't read, so a malformed one there doesn't reject the advert.
    if (advert.rewarded) {
        auto reward = json.find("reward");
        if (reward == json.end() || !reward->is_object())
            return error = "the advert has no reward", std::nullopt;
        auto type = reward->find("type");
        auto amount = reward->find("amount");
        if (type == reward->end() || !type->is_string() ||
            type->get_ref<const std::string&>().size() > kMaxRewardTypeBytes || amount == reward->end() ||
            !amount->is_number() || !(amount->get<double>() >= 0) || amount->get<double>() > kMaxRewardAmount)
            return error = "the advert's reward is malformed", std::nullopt;
        advert.reward = {type->get<std::string>(), amount->get<double>()};
    }
    return advert;
}

// One advert's load and show, shared by both kinds. It lives with its advert object: answers and
// screen events that come after the object went are dropped.
struct ServedAdNetwork::Loader : std::enable_shared_from_this<Loader> {
    Engine* engine = nullptr;
    std::string serverUrl;
    std::string descriptionUrl;
    bool rewarded = false;
    // Shown stays set after the advert closes, until the next Load, so one load can't be shown
    // twice.
    enum class State { Idle, Loading, Loaded, Shown } state = State::Idle;
    uint64_t attempt = 0;  // a newer load makes the answers of an older one stale
    ServedAdvert advert;
    SpriteRef picture;
    std::function<void()> loaded;
    std::function<void(const std::string&)> failed;
    std::optional<double> fillsAt;  // on the unscaled clock: when the server said it fills again

    // May be called while a load is under way: if the first took attempt 1 and the second 2, the
    // first's answer carries 1 and is dropped. Clearing fillsAt forgets the last refusal, so
    // SecondsUntilFill has no answer until another one names a time.
    void Load() {
        const uint64_t mine = ++attempt;
        state = State::Loading;
        fillsAt.reset();
        auto* web = engine->GetService<WebClient>();
        if (serverUrl.empty() || !web) {
            // Told on the next frame, as a network answers.
            engine->mainThread.Post([self = weak_from_this(), mine] {
                if (auto me = self.lock(); me && me->attempt == mine)
                    me->Fail("No advert server is configured");
            });
            return;
        }
        web->Get(descriptionUrl, Limits(kMaxDescriptionBytes),
                 [self = weak_from_this(), mine](WebResponse r) {
                     if (auto me = self.lock(); me && me->attempt == mine) me->Described(std::move(r));
                 });
    }

    // A 429 is tested first because it isn't `ok` either, and the general failure below it would
    // hide the server's reason and retry time.
    void Described(WebResponse response) {
        // No fill for this device now (its cap or gap): the server says why.
        if (response.status == 429) {
            Refusal refusal = ReadRefusal(response.body);
            if (refusal.retryAfter) fillsAt = engine->unscaledTime + *refusal.retryAfter;
            return Fail(refusal.error);
        }
        if (!response.ok) return Fail("The advert server did not answer: " + response.error);
        std::string error;
        std::optional<ServedAdvert> parsed = ServedAdvert::Parse(response.body, error);
        if (!parsed) return Fail(error);
        if (parsed->rewarded != rewarded)
            return Fail(rewarded ? "The unit serves interstitials, not rewarded adverts"
                                 : "The unit serves rewarded adverts, not interstitials");
        advert = std::move(*parsed);
        auto* web = engine->GetService<WebClient>();
        if (!web) return Fail("No web client");
        // Read, not raised: the picture request belongs to the same load and goes stale together
        // with it.
        const uint64_t mine = attempt;
        web->Get(serverUrl + advert.imagePath, Limits(kMaxPictureBytes),
                 [self = weak_from_this(), mine](WebResponse r) {
                     if (auto me = self.lock(); me && me->attempt == mine) me->Pictured(std::move(r));
                 });
    }

    // Without an ImageDecoder service the load still succeeds with no picture, and AdvertView then
    // shows the title and countdown alone. Resetting first keeps the previous advert's picture
    // from staying with the new one.
    void Pictured(WebResponse response) {
        if (!response.ok) return Fail("The advert's picture did not arrive: " + response.error);
        picture.reset();
        if (auto* decoder = engine->GetService<ImageDecoder>()) {
            picture = std::make_shared<Sprite>();
            picture->name = descriptionUrl;
            picture->texture = std::make_shared<Texture>();
            if (!decoder->Decode(response.body, *picture->texture))
                return Fail("The advert's picture can't be read");
        }
        state = State::Loaded;
        if (auto handler = loaded) handler();
    }

    // The state changes before the handler is told, since a handler may call LoadAd again at once;
    // setting Idle afterwards would overwrite its Loading.
    void Fail(const std::string& why) {
        state = State::Idle;
        if (auto handler = failed) handler(why);
    }

    // Puts the advert on the screen; false when another advert is there.
    bool Show(std::function<void()> watched, std::function<void()> closed) {
        // The caller must have checked for Loaded, as the state isn't looked at here. When Open
        // refuses, the state stays Loaded and the advert can still be shown later.
        AdvertShow show;
        show.title = advert.title;
        show.picture = picture;
        show.seconds = advert.seconds;
        show.rewarded = rewarded;
        if (rewarded) {
            char amount[32];
            std::snprintf(amount, sizeof amount, "%g", advert.reward.amount);
            show.rewardText = std::string(amount) + " " + advert.reward.type;
        }
        AdvertView::Handlers handlers;
        // The view can outlive the advert object. The weak pointer then fails to lock, and the
        // handler, which captured that object's `this`, isn't called.
        handlers.watched = [self = weak_from_this(), watched = std::move(watched)] {
            if (self.lock() && watched) watched();
        };
        handlers.closed = [self = weak_from_this(), closed = std::move(closed)](bool) {
            if (self.lock() && closed) closed();
        };
        if (!AdvertView::Open(*engine, std::move(show), std::move(handlers))) return false;
        state = State::Shown;
        return true;
    }
};

namespace {

template <typename Handler, typename... Args>
void Call(const Handler& handler, Args&&... args) {
    // A copy: the handler may drop the advert that holds it.
    if (Handler copy = handler) copy(std::forward<Args>(args)...);
}

// The loader's handlers capture `this`. That holds because this object is the loader's lasting
// owner: once it goes, later answers can't lock the loader and so can't reach the handlers.
class ServedInterstitial : public InterstitialAd {
public:
    explicit ServedInterstitial(std::shared_ptr<ServedAdNetwork::Loader> loader)
        : loader_(std::move(loader)) {
        loader_->loaded = [this] { Call(OnAdLoaded); };
        loader_->failed = [this](const std::string& error) { Call(OnAdFailedToLoad, error); };
    }
    void LoadAd(const AdRequest&) override { loader_->Load(); }
    bool IsLoaded() const override { return loader_->state == ServedAdNetwork::Loader::State::Loaded; }
    void Show() override {
        if (!IsLoaded()) return Log::Info("Interstitial not shown: it is not loaded");
        if (!loader_->Show({}, [this] { Call(OnAdClosed); }))
            return Log::Info("Interstitial not shown: another advert is on the screen");
        // Comes last because the handler may drop this object; no member is touched after it.
        Call(OnAdOpening);
    }

private:
    std::shared_ptr<ServedAdNetwork::Loader> loader_;
};

class ServedRewarded : public RewardedAd {
public:
    explicit ServedRewarded(std::shared_ptr<ServedAdNetwork::Loader> loader) : loader_(std::move(loader)) {
        loader_->loaded = [this] { Call(OnAdLoaded); };
        loader_->failed = [this](const std::string& error) { Call(OnAdFailedToLoad, error); };
    }
    void LoadAd(const AdRequest&) override { loader_->Load(); }
    bool IsLoaded() const override { return loader_->state == ServedAdNetwork::Loader::State::Loaded; }
    void Show() override {
        if (!IsLoaded()) return Call(OnAdFailedToShow, std::string("The rewarded advert is not loaded"));
        // Copied before showing, because a load started while the advert is on the screen can
        // replace loader_->advert, and the player is owed the reward of the advert watched.
        const AdReward reward = loader_->advert.reward;
        if (!loader_->Show([this, reward] { Call(OnUserEarnedReward, reward); },
                           [this] { Call(OnAdClosed); }))
            return Call(OnAdFailedToShow, std::string("Another advert is on the screen"));
        Call(OnAdOpening);
    }
    // A refusal at time 100 with a retryAfter of 30 sets fillsAt to 130: asked at 110 the answer
    // is 20, at 140 it is 0 rather than -10.
    std::optional<double> SecondsUntilFill() const override {
        if (!loader_->fillsAt) return std::nullopt;
        return std::max(0.0, *loader_->fillsAt - loader_->engine->unscaledTime);
    }

private:
    std::shared_ptr<ServedAdNetwork::Loader> loader_;
};

}  // namespace

// The description and the picture get these limits separately, so the two transfers of a load can
// take about 20 seconds together.
WebOptions ServedAdNetwork::Limits(size_t maxBytes) {
    WebOptions options;
    options.timeoutSeconds = 10;
    options.connectTimeoutSeconds = 4;
    options.maxBodyBytes = maxBytes;
    return options;
}

// Trailing slashes go so that joining with "/ads/" doesn't double them. An empty address stays
// empty, which Load takes as no server.
ServedAdNetwork::ServedAdNetwork(Engine& engine, std::string serverUrl, std::string appId)
    : engine_(engine), serverUrl_(std::move(serverUrl)), appId_(std::move(appId)) {
    while (serverUrl_.ends_with('/')) serverUrl_.pop_back();
}

std::string ServedAdNetwork::DescriptionUrl(const std::string& adUnitId) const {
    // The device is named so the server can hold it to its share of adverts.
    std::string url = serverUrl_ + "/ads/" + PercentEncode(adUnitId) + "?app=" + PercentEncode(appId_);
    if (auto* device = engine_.GetService<Device>())
        url += "&device=" + PercentEncode(device->UniqueIdentifier());
    return url;
}

std::shared_ptr<ServedAdNetwork::Loader> ServedAdNetwork::MakeLoader(const std::string& adUnitId,
                                                                     bool rewarded) const {
    auto loader = std::make_shared<Loader>();
    loader->engine = &engine_;
    loader->serverUrl = serverUrl_;
    loader->descriptionUrl = DescriptionUrl(adUnitId);
    loader->rewarded = rewarded;
    return loader;
}

std::unique_ptr<InterstitialAd> ServedAdNetwork::CreateInterstitial(const std::string& adUnitId) {
    return std::make_unique<ServedInterstitial>(MakeLoader(adUnitId, false));
}

std::unique_ptr<RewardedAd> ServedAdNetwork::CreateRewarded(const std::string& adUnitId) {
    return std::make_unique<ServedRewarded>(MakeLoader(adUnitId, true));
}

}  // namespace engine
