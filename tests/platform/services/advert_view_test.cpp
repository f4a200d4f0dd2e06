// The full-screen advert on the virtual clock: its length, its countdown, the reward moment, closing
// early, and that it covers every scene and survives a scene switch.
#include "platform/services/advert_view.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/headless/headless_runner.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/frame_pacer.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace engine {
namespace {

class AdvertViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        events = &EventSystem::Install(engine);
        engine.RegisterScene("Other", [](Engine& e) { e.Create("OtherScene"); });
    }

    // Returns null when an advert is already showing. The handlers note the unscaled time of each
    // call, so tests can check exact moments, and the zero-length frame lets the new view settle
    // while the clock stands still.
    AdvertView* Open(double seconds, bool rewarded) {
        AdvertShow show;
        show.title = "Try the new tables";
        show.seconds = seconds;
        show.rewarded = rewarded;
        show.rewardText = "10 coins";
        AdvertView::Handlers handlers;
        handlers.watched = [this] { watchedAt.push_back(engine.unscaledTime); };
        handlers.closed = [this](bool watched) { closes.push_back({engine.unscaledTime, watched}); };
        AdvertView* view = AdvertView::Open(engine, show, handlers);
        runner.Frame(0);
        return view;
    }
    std::string Countdown() const {
        GameObject* obj = engine.FindPath("Advert/Countdown");
        // With the advert gone, the placeholder makes a comparison fail with a readable text where
        // a null object would crash the test.
        return obj ? obj->GetComponent<Text>()->text : "<none>";
    }
    // Takes a moment on the clock, not a span: after AdvanceTo(4.2), AdvanceTo(4.999) runs 0.799
    // s. t must not lie in the past.
    void AdvanceTo(double t) { runner.Advance(t - engine.unscaledTime); }

    Engine engine;
    HeadlessRunner runner{engine, 0.25};
    EventSystem* events = nullptr;
    std::vector<double> watchedAt;
    std::vector<std::pair<double, bool>> closes;
};

TEST_F(AdvertViewTest, AnInterstitialCountsDownAndClosesItselfAtItsLength) {
    Open(5, false);
    EXPECT_EQ(Countdown(), "Closes in 5 s");
    AdvanceTo(4.2);
    // 0.8 s are left and the text says 1: the countdown rounds up, so it does not reach 0 while
    // the advert still runs.
    EXPECT_EQ(Countdown(), "Closes in 1 s");
    AdvanceTo(4.999);
    EXPECT_TRUE(AdvertView::Showing(engine));
    AdvanceTo(5.5);
    EXPECT_FALSE(AdvertView::Showing(engine));
    EXPECT_EQ(engine.FindPath("Advert"), nullptr);
    ASSERT_EQ(closes.size(), 1u);
    // The clock was taken to 5.5, yet the close is noted at exactly 5.0, the advert's length.
    EXPECT_DOUBLE_EQ(closes[0].first, 5.0);
    EXPECT_TRUE(closes[0].second);
}

TEST_F(AdvertViewTest, ARewardedAdvertEarnsAtItsEndAndLingersBeforeClosing) {
    Open(15, true);
    EXPECT_EQ(Countdown(), "Reward in 15 s");
    AdvanceTo(14.9);
    EXPECT_TRUE(watchedAt.empty());
    AdvanceTo(15.1);
    ASSERT_EQ(watchedAt.size(), 1u);
    // The reward falls due at the full length, while the close waits for kRewardLinger more, so
    // the text about the reward can be read in between.
    EXPECT_DOUBLE_EQ(watchedAt[0], 15.0);
    EXPECT_EQ(Countdown(), "Reward earned: 10 coins");
    EXPECT_TRUE(closes.empty());
    AdvanceTo(20);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_DOUBLE_EQ(closes[0].first, 15.0 + AdvertView::kRewardLinger);
    EXPECT_TRUE(closes[0].second);
}

TEST_F(AdvertViewTest, ClosingBeforeTheEndEarnsNothing) {
    Open(15, true);
    AdvanceTo(3);
    std::string why;
    ASSERT_TRUE(events->Click(engine.FindPath("Advert/Close"), &why)) << why;
    // Runs far past the 15 s at which the reward would have come, to show that closing cancels it
    // and that closed is not called a second time.
    AdvanceTo(30);
    EXPECT_TRUE(watchedAt.empty());
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_FALSE(closes[0].second);
}

TEST_F(AdvertViewTest, KeepsAWindowDrawingWhileItShowsAndNotAfter) {
    Open(5, false);
    EXPECT_EQ(FramePacer::IdleWait(engine), std::optional<double>(0.0)) << "its bar moves every frame";
    AdvanceTo(6);
    // Any other answer will do here, a longer wait or no value at all.
    EXPECT_NE(FramePacer::IdleWait(engine), std::optional<double>(0.0));
}

TEST_F(AdvertViewTest, RunsOnTheUnscaledClockWhileTheGamesTimeStands) {
    engine.timeScale = 0;
    Open(5, false);
    // AdvanceTo measures by unscaledTime, so it still works with timeScale at 0.
    AdvanceTo(5.5);
    EXPECT_EQ(closes.size(), 1u);
}

TEST_F(AdvertViewTest, CoversTheSceneTakesItsPressesAndOutlivesASceneSwitch) {
    GameObject* scene = engine.Create("Scene");
    scene->AddComponent<Canvas>();
    GameObject* play = scene->CreateChild("Play");
    // The button fills its canvas, so without the advert on top the click below would press it;
    // why then names the object in the way.
    play->rect.StretchFull();
    play->AddComponent<Image>();
    int pressed = 0;
    play->AddComponent<Button>()->onClick.AddListener([&pressed] { ++pressed; });
    Open(5, false);

    std::string why;
    EXPECT_FALSE(events->Click(play, &why));
    EXPECT_EQ(why, "covered by Advert/Backdrop");
    // The switch is complete after the next frame; the advert must still be there beside the new
    // scene's object.
    engine.LoadScene("Other");
    runner.Frame(0);
    EXPECT_NE(engine.FindPath("OtherScene"), nullptr);
    EXPECT_TRUE(AdvertView::Showing(engine));
    EXPECT_EQ(pressed, 0);
}

// A press routed by the event system, itself one of the engine's systems, opens the first advert of
// the run, which adds the advert's key system while the systems run (the profile popup's Done).
TEST_F(AdvertViewTest, APressRoutedInTheFrameOpensTheFirstAdvert) {
    GameObject* scene = engine.Create("Scene");
    scene->AddComponent<Canvas>();
    GameObject* done = scene->CreateChild("Done");
    done->rect.StretchFull();
    done->AddComponent<Image>();
    AdvertShow show;
    show.seconds = 5;
    done->AddComponent<Button>()->onClick.AddListener([this, show] { AdvertView::Open(engine, show, {}); });
    // No frame has run yet, so the layout is worked out here; WorldRect is then ready to give the
    // point to press.
    events->PrepareLayout();
    const Vec2 centre = done->WorldRect().Center();
    // Down and up at one point make a whole press within a single frame. Sending it as input, not
    // through Click, is what makes the advert open while the systems are running.
    engine.input.pointerEvents = {{PointerPhase::Down, centre}, {PointerPhase::Up, centre}};
    runner.Frame(0.1);
    EXPECT_TRUE(AdvertView::Showing(engine));
    engine.input.backDown = true;
    runner.Frame(0.1);
    EXPECT_FALSE(AdvertView::Showing(engine)) << "the advert's key system runs from the next frame";
}

TEST_F(AdvertViewTest, TheBackKeyClosesItEarlyAndNoKeyReachesTheSceneBelow) {
    // Stands for a scene that listens to keys: its Update adds up what it can still see of the
    // input after the advert has had its turn.
    struct KeyWatcher : Component {
        int backs = 0, keys = 0;
        void Update() override {
            backs += Engine::Current().input.backDown;
            keys += int(Engine::Current().input.keysDown.size());
        }
    };
    auto* watcher = engine.Create("Scene")->AddComponent<KeyWatcher>();
    Open(15, true);
    // An ordinary key does not close the advert, but it is kept from the scene all the same.
    engine.input.keysDown = {Key::Digit1};
    runner.Frame(0.1);
    EXPECT_TRUE(AdvertView::Showing(engine));
    engine.input.backDown = true;
    runner.Frame(0.1);
    EXPECT_FALSE(AdvertView::Showing(engine));
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_FALSE(closes[0].second) << "closed early: no reward";
    EXPECT_EQ(watcher->backs, 0);
    EXPECT_EQ(watcher->keys, 0);
    engine.input.backDown = true;
    runner.Frame(0.1);
    // One and not two: the press that closed the advert was never passed on.
    EXPECT_EQ(watcher->backs, 1) << "the scene has its keys back";
}

TEST_F(AdvertViewTest, OnlyOneAdvertShowsAtATime) {
    ASSERT_NE(Open(5, false), nullptr);
    EXPECT_EQ(Open(5, true), nullptr);
    // Both lengths are over by 10 s, so a single close shows that the refused advert called no
    // handler.
    AdvanceTo(10);
    EXPECT_EQ(closes.size(), 1u);
    EXPECT_NE(Open(5, true), nullptr) << "free again once the first has closed";
}

// Closed, an advert is gone for every look at once, even before its objects are; one opened right after
// is the one shown, and nothing shows once its object is destroyed by other hands.
TEST_F(AdvertViewTest, TheAdvertShownIsTheOneStillOpen) {
    AdvertView* first = Open(5, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AdvertView::Current(engine), first);
    // The checks on either side run without a frame between them, so closing has to count at once.
    first->Close();
    EXPECT_EQ(AdvertView::Current(engine), nullptr);
    AdvertShow show;
    show.title = "Another";
    AdvertView* second = AdvertView::Open(engine, show, {});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(AdvertView::Current(engine), second);
    // This frame gives the first advert's objects time to go; clearing them must not unset the
    // second.
    runner.Frame(0);
    EXPECT_EQ(AdvertView::Current(engine), second);
    // Here Close is not called: destroying the object alone must end the showing, both before and
    // after the frame that follows.
    engine.Destroy(second->gameObject());
    EXPECT_FALSE(AdvertView::Showing(engine));
    runner.Frame(0);
    EXPECT_FALSE(AdvertView::Showing(engine));
}

}  // namespace
}  // namespace engine
