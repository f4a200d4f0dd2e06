// The main network's desktop client against a scripted web client: the two requests of a load, the
// answers it refuses, an advert shown to its end, and no server at all.
#include "platform/net/served_ad_network.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/headless/headless_runner.h"
#include "platform/net/fake_web_client.h"
#include "platform/services/advert_view.h"
#include "platform/services/fake_device.h"
#include "platform/ui/event_system.h"

namespace engine {
namespace {

// Serves as text to match requests by; the answers come from the fake web client through Respond.
constexpr const char* kServer = "http://127.0.0.1:9";
// A complete rewarded answer. The image is a path that gets joined to the server's address, and
// the amount 2.5 reads "2.500000" in heard because std::to_string writes six decimals.
constexpr const char* kRewarded =
    R"({"kind":"rewarded","title":"New tables","seconds":8,"image":"/ads/coins/image",)"
    R"("reward":{"type":"coins","amount":2.5}})";
constexpr const char* kInterstitial =
    R"({"kind":"interstitial","title":"New tables","seconds":4,"image":"/ads/wheel/image"})";

class ServedAdNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        EventSystem::Install(engine);
        engine.SetService<WebClient>(web);
    }

    // Notes each handler of a rewarded advert by name.
    std::unique_ptr<RewardedAd> Rewarded(ServedAdNetwork& network, const std::string& unit) {
        // The handlers append to one list, so comparing heard with a whole vector checks which
        // calls came, how often and in what order.
        auto ad = network.CreateRewarded(unit);
        ad->OnAdLoaded = [this] { heard.push_back("Loaded"); };
        ad->OnAdFailedToLoad = [this](const std::string& e) { heard.push_back("FailedToLoad " + e); };
        ad->OnAdOpening = [this] { heard.push_back("Opening"); };
        ad->OnAdFailedToShow = [this](const std::string& m) { heard.push_back("FailedToShow " + m); };
        ad->OnUserEarnedReward = [this](const AdReward& r) {
            heard.push_back("Earned " + r.type + " " + std::to_string(r.amount));
        };
        ad->OnAdClosed = [this] { heard.push_back("Closed"); };
        return ad;
    }
    // Fails when no request for url is waiting. The frame of zero length lets the answer reach the
    // advert's handlers without moving the clock. A failed ASSERT leaves only this helper, and the
    // test goes on.
    void Answer(const std::string& url, WebResponse response) {
        ASSERT_TRUE(web->Respond(url, std::move(response))) << url;
        runner.Frame(0);
    }

    // Must stay the first member: runner and web are built from it, and members are built in the
    // order they are declared and destroyed in reverse.
    Engine engine;
    HeadlessRunner runner{engine, 0.25};
    std::shared_ptr<FakeWebClient> web = std::make_shared<FakeWebClient>(engine.mainThread);
    std::vector<std::string> heard;
};

TEST_F(ServedAdNetworkTest, WithoutAServerEveryLoadFailsOnTheNextFrameWithoutARequest) {
    ServedAdNetwork network(engine, "", "app");
    auto ad = Rewarded(network, "coins");
    ad->LoadAd({});
    // Nothing is heard inside LoadAd itself; the failure comes with a frame, as an answer from a
    // server would.
    EXPECT_TRUE(heard.empty());
    runner.Frame(0);
    EXPECT_EQ(heard, std::vector<std::string>{"FailedToLoad No advert server is configured"});
    EXPECT_FALSE(ad->IsLoaded());
    EXPECT_TRUE(web->Requests().empty());
}

TEST_F(ServedAdNetworkTest, ALoadFetchesTheDescriptionThenThePictureAndTheShowPaysAtTheEnd) {
    // The address ends in a slash and the app's name holds a space, so the URL expected below
    // checks that the slash is not doubled and that the space becomes %20.
    ServedAdNetwork network(engine, std::string(kServer) + "/", "velmora desktop");
    auto ad = Rewarded(network, "coins");
    ad->LoadAd({});
    EXPECT_EQ(web->PendingUrls(),
              std::vector<std::string>{std::string(kServer) + "/ads/coins?app=velmora%20desktop"});
    Answer(web->PendingUrls()[0], WebResponse::Success(kRewarded));
    // The description alone does not make the advert loaded. The newest request is now the one for
    // the picture, and it must carry both a size limit and a timeout.
    EXPECT_FALSE(ad->IsLoaded());
    EXPECT_EQ(web->Requests().back().options.maxBodyBytes, ServedAdNetwork::kMaxPictureBytes);
    EXPECT_GT(web->Requests().back().options.timeoutSeconds, 0);
    Answer(std::string(kServer) + "/ads/coins/image", WebResponse::Success("picture bytes"));
    EXPECT_TRUE(ad->IsLoaded());
    EXPECT_EQ(heard, std::vector<std::string>{"Loaded"});

    ad->Show();
    // Show uses the loaded advert up at once; another show needs another load.
    EXPECT_FALSE(ad->IsLoaded());
    // The 8 s are the length in kRewarded; the linger follows the reward, and the last half second
    // puts the clock past the close.
    runner.Advance(8 + AdvertView::kRewardLinger + 0.5);
    EXPECT_EQ(heard, (std::vector<std::string>{"Loaded", "Opening", "Earned coins 2.500000", "Closed"}));
}

TEST_F(ServedAdNetworkTest, TheDeviceIsNamedAndARequestTheServerDoesNotFillSaysWhy) {
    engine.SetService<Device>(std::make_shared<FakeDevice>("phone 7"));
    ServedAdNetwork network(engine, kServer, "app");
    auto ad = Rewarded(network, "coins");
    ad->LoadAd({});
    // The device parameter appears because a Device service is set; the tests without one expect a
    // URL that ends after app.
    const std::string url = std::string(kServer) + "/ads/coins?app=app&device=phone%207";
    ASSERT_EQ(web->PendingUrls(), std::vector<std::string>{url});
    WebResponse refused = WebResponse::Failure("HTTP status 429", 429);
    // The error in the body is what the player's side hears, in place of the "HTTP status 429"
    // given to Failure.
    refused.body = R"({"error":"No fill: this device has had 5 rewarded videos in the last hour"})";
    Answer(url, refused);
    EXPECT_EQ(heard, std::vector<std::string>{
                         "FailedToLoad No fill: this device has had 5 rewarded videos in the last hour"});
    EXPECT_FALSE(ad->IsLoaded());
}

// The server's retryAfter is kept with the rewarded advert and runs down on the unscaled clock; an
// answer without one, or with one out of bounds, names no time, and a new load forgets the old one.
TEST_F(ServedAdNetworkTest, ARefusedRewardedAdvertKeepsWhenTheServerFillsAgain) {
    ServedAdNetwork network(engine, kServer, "app");
    const std::string url = std::string(kServer) + "/ads/coins?app=app";
    // Each body with the wait expected from it, in seconds. A retryAfter of the wrong type counts
    // as absent and does not spoil the error text, which is the same for all the rows.
    const struct {
        const char* body;
        std::optional<double> wait;
    } cases[] = {
        {R"({"error":"No fill: capped","retryAfter":720})", 720},
        {R"({"error":"No fill: capped"})", std::nullopt},
        {R"({"error":"No fill: capped","retryAfter":-5})", std::nullopt},
        {R"({"error":"No fill: capped","retryAfter":"soon"})", std::nullopt},
        {R"({"error":"No fill: capped","retryAfter":1e12})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto ad = Rewarded(network, "coins");
        EXPECT_EQ(ad->SecondsUntilFill(), std::nullopt) << "nothing said yet";
        ad->LoadAd({});
        WebResponse refused = WebResponse::Failure("HTTP status 429", 429);
        refused.body = c.body;
        Answer(url, refused);
        // heard keeps growing over the cases, so only its last entry belongs to this one.
        EXPECT_EQ(heard.back(), "FailedToLoad No fill: capped");
        ASSERT_EQ(ad->SecondsUntilFill().has_value(), c.wait.has_value());
        if (!c.wait) continue;
        EXPECT_NEAR(*ad->SecondsUntilFill(), *c.wait, 0.3);
        runner.Advance(120);
        // 120 s after the refusal, 600 of the 720 are left.
        EXPECT_NEAR(*ad->SecondsUntilFill(), *c.wait - 120, 0.3);
        ad->LoadAd({});
        EXPECT_EQ(ad->SecondsUntilFill(), std::nullopt) << "a new load asks again";
        // Answers the repeated load, so that no request for the same url is still waiting when the
        // next case makes its own.
        Answer(url, WebResponse::Success(kRewarded));
    }
}

TEST_F(ServedAdNetworkTest, AUnitIdCannotChangeTheAddress) {
    ServedAdNetwork network(engine, kServer, "app");
    // The unit is escaped as a single path segment: / becomes %2F, ? becomes %3F, = becomes %3D
    // and # becomes %23, while the dots stay. It therefore remains below /ads/, and app is still
    // the only parameter.
    EXPECT_EQ(network.DescriptionUrl("../admin?x=1#"),
              std::string(kServer) + "/ads/..%2Fadmin%3Fx%3D1%23?app=app");
}

// One answer to the description request and the text that must follow "FailedToLoad ". The name
// also ends the test's name, so it must be unique and made of letters, digits or underscores.
struct BadAnswerCase {
    const char* name;
    WebResponse description;
    const char* error;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the bytes of the
// struct.
void PrintTo(const BadAnswerCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's own.
class ServedAdBadAnswerTest : public ServedAdNetworkTest,
                              public ::testing::WithParamInterface<BadAnswerCase> {};

TEST_P(ServedAdBadAnswerTest, FailsTheLoadWithTheReason) {
    ServedAdNetwork network(engine, kServer, "app");
    auto ad = Rewarded(network, "coins");
    ad->LoadAd({});
    Answer(web->PendingUrls()[0], GetParam().description);
    EXPECT_EQ(heard, std::vector<std::string>{std::string("FailedToLoad ") + GetParam().error});
    EXPECT_FALSE(ad->IsLoaded());
    // A refused description ends the load there: no request for a picture follows.
    EXPECT_EQ(web->PendingCount(), 0u);
}

// The last three rows each spoil one thing in an otherwise complete rewarded answer: the length,
// the picture's address or the reward. NotFound sets no body, so the reason comes from the
// failure's own text.
INSTANTIATE_TEST_SUITE_P(
    Answers, ServedAdBadAnswerTest,
    ::testing::Values(
        BadAnswerCase{"NotFound", WebResponse::Failure("HTTP status 404", 404),
                      "The advert server did not answer: HTTP status 404"},
        BadAnswerCase{"NotJson", WebResponse::Success("<html>"),
                      "the advert server's answer is not a JSON object"},
        BadAnswerCase{"AnInterstitialUnit", WebResponse::Success(kInterstitial),
                      "The unit serves interstitials, not rewarded adverts"},
        BadAnswerCase{
            "TooLong",
            WebResponse::Success(R"({"kind":"rewarded","title":"t","seconds":600,"image":"/ads/a/image",)"
                                 R"("reward":{"type":"coins","amount":1}})"),
            "the advert's length is missing or out of range"},
        BadAnswerCase{
            "PictureElsewhere",
            WebResponse::Success(R"({"kind":"rewarded","title":"t","seconds":5,)"
                                 R"("image":"http://elsewhere/x.png","reward":{"type":"coins","amount":1}})"),
            "the advert has no picture on its server"},
        BadAnswerCase{
            "NoReward",
            WebResponse::Success(R"({"kind":"rewarded","title":"t","seconds":5,"image":"/ads/a/image"})"),
            "the advert has no reward"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServedAdNetworkTest, APictureThatDoesNotArriveFailsTheLoad) {
    ServedAdNetwork network(engine, kServer, "app");
    auto ad = Rewarded(network, "coins");
    ad->LoadAd({});
    Answer(web->PendingUrls()[0], WebResponse::Success(kRewarded));
    // The description has been answered, so the first pending address is now the picture's.
    Answer(web->PendingUrls()[0], WebResponse::Failure("Timeout was reached"));
    EXPECT_EQ(heard, std::vector<std::string>{
                         "FailedToLoad The advert's picture did not arrive: Timeout was reached"});
}

TEST_F(ServedAdNetworkTest, AnAdvertDroppedWhileLoadingHearsNothingMore) {
    ServedAdNetwork network(engine, kServer, "app");
    auto ad = Rewarded(network, "coins");
    ad->LoadAd({});
    const std::string url = web->PendingUrls()[0];
    // The request outlives the advert: Answer still finds it waiting. Its late answer must then
    // neither call a handler, although they were set, nor start the second request.
    ad.reset();
    Answer(url, WebResponse::Success(kRewarded));
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(web->PendingCount(), 0u) << "no picture fetched for it";
}

TEST_F(ServedAdNetworkTest, AnInterstitialShowsForItsLengthAndCloses) {
    ServedAdNetwork network(engine, kServer, "app");
    auto ad = network.CreateInterstitial("wheel");
    // OnAdLoaded is left unset, so heard begins with the opening.
    ad->OnAdOpening = [this] { heard.push_back("Opening"); };
    ad->OnAdClosed = [this] { heard.push_back("Closed"); };
    ad->LoadAd({});
    Answer(web->PendingUrls()[0], WebResponse::Success(kInterstitial));
    Answer(web->PendingUrls()[0], WebResponse::Success("picture bytes"));
    ASSERT_TRUE(ad->IsLoaded());
    ad->Show();
    // kInterstitial lasts 4 s: at 3.9 the advert is still open and at 4.1 it has closed, with no
    // linger such as a rewarded one has.
    runner.Advance(3.9);
    EXPECT_EQ(heard, std::vector<std::string>{"Opening"});
    runner.Advance(0.2);
    EXPECT_EQ(heard, (std::vector<std::string>{"Opening", "Closed"}));
}

}  // namespace
}  // namespace engine
