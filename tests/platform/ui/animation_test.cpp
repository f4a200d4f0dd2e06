/*
 * Checks that clips drive an object's rect and opacity from a virtual clock, and that particle
 * bursts spread and fade on the same clock. The fixture puts one box on a canvas; most tests add a
 * clip, start it with Play, move time through the runner and compare the rect, the effective
 * colour or the draw list with values worked out from the keys. Frames run are counted too,
 * because idle objects must not hold the clock to short steps.
 */
#include "platform/ui/animation.h"

#include <gtest/gtest.h>

#include "platform/core/random.h"
#include "platform/headless/headless_runner.h"
#include "platform/ui/canvas.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/image.h"
#include "platform/ui/particle_burst.h"
#include "ui_test_scene.h"

using namespace engine;

namespace {

// Members are built in declaration order, so the engine has to stay first: the runner, the canvas
// and the ball all use it.
struct AnimationTest : ::testing::Test {
    Engine e;
    HeadlessRunner runner{e, 0.05};
    GameObject* ui = uitest::MakeCanvas(e, "UI");
    GameObject* ball = uitest::Box(ui, "Ball", {100, 100}, {50, 50});
    Animation* anim = ball->AddComponent<Animation>();

    static AnimationClip Slide(bool loop) {
        AnimationClip c;
        c.length = 1;
        c.loop = loop;
        // Position keys are offsets from where the ball stood when the clip began: with the ball
        // at 100, x runs from 100 to 200.
        c.posX.keys = {{0, 0}, {1, 100}};
        c.scaleY.keys = {{0, 1}, {0.5f, 2}, {1, 1}};
        c.rotation.keys = {{0, 0}, {1, 90}};
        return c;
    }
};

TEST(AnimationCurveTest, InterpolatesLinearlyAndHoldsTheEnds) {
    AnimationCurve c;
    // A curve without keys evaluates to 0.
    EXPECT_FLOAT_EQ(c.Evaluate(3), 0);
    c.keys = {{1, 10}, {2, 20}, {4, 0}};
    // Times before the first key or after the last take that key's value. Between keys the value
    // is linear: t = 3 lies half way from (2, 20) to (4, 0) and gives 10.
    const float at[][2] = {{0, 10}, {1, 10}, {1.5f, 15}, {2, 20}, {3, 10}, {4, 0}, {9, 0}};
    for (auto& p : at) EXPECT_FLOAT_EQ(c.Evaluate(p[0]), p[1]) << "t " << p[0];
}

TEST_F(AnimationTest, KeyframesFollowTheVirtualClock) {
    anim->AddClip("slide", Slide(false));
    EXPECT_FALSE(anim->Play("missing"));
    ASSERT_TRUE(anim->Play("slide"));
    struct Step {
        double advance;
        float x, scaleY, rotation;
        bool playing;
    };
    // Advances add up while the expected values are absolute. After 0.25 s, x is 100 + 25, scaleY
    // is half way from 1 to 2 and rotation is a quarter of 90.
    const Step steps[] = {
        {0.25, 125, 1.5f, 22.5f, true}, {0.25, 150, 2, 45, true},
        {0.25, 175, 1.5f, 67.5f, true}, {0.5, 200, 1, 90, false},  // held at the end once the clip is over
        {1.0, 200, 1, 90, false},
    };
    for (const auto& s : steps) {
        runner.Advance(s.advance);
        EXPECT_NEAR(ball->rect.anchoredPosition.x, s.x, 1e-3) << "t " << e.time;
        EXPECT_NEAR(ball->rect.localScale.y, s.scaleY, 1e-3) << "t " << e.time;
        EXPECT_NEAR(ball->rect.localRotation, s.rotation, 1e-3) << "t " << e.time;
        EXPECT_EQ(anim->isPlaying(), s.playing) << "t " << e.time;
    }
}

TEST_F(AnimationTest, LoopsWrapAndReplaysKeepTheirBase) {
    anim->AddClip("slide", Slide(true));
    anim->Play("slide");
    // 1.25 s into a looping clip of length 1 wraps to 0.25, hence 125.
    runner.Advance(1.25);
    EXPECT_NEAR(ball->rect.anchoredPosition.x, 125, 1e-3);
    EXPECT_TRUE(anim->IsPlaying("slide"));
    anim->Play("slide");  // from the start, over the same base position
    // No time has passed since Play, so Play itself must apply the first pose. Taking the current
    // 125 as the new base would make replays drift.
    EXPECT_NEAR(ball->rect.anchoredPosition.x, 100, 1e-3);
    runner.Advance(0.5);
    EXPECT_NEAR(ball->rect.anchoredPosition.x, 150, 1e-3);
}

TEST_F(AnimationTest, AClipReplacedWhilePlayingTakesOverAndCopiesKeepTheirOwn) {
    anim->AddClip("slide", Slide(false));
    anim->Play("slide");
    runner.Advance(0.25);
    // The copy is made in mid-play and must carry on from 0.25 s over the base of 100, not over
    // its present x of 125.
    GameObject* copy = e.Instantiate(ball, ui);
    auto* copied = copy->GetComponent<Animation>();
    ASSERT_TRUE(copied->IsPlaying("slide"));
    AnimationClip back = Slide(false);
    back.posX.keys = {{0, 0}, {1, -100}};
    anim->AddClip("slide", back);  // the original gets a new set of clips; the copy keeps the old one
    runner.Advance(0.25);
    // At 0.5 s the new curve gives -50, so x is 100 - 50.
    EXPECT_NEAR(ball->rect.anchoredPosition.x, 50, 1e-3) << "the replaced clip plays on from its time";
    EXPECT_NEAR(copy->rect.anchoredPosition.x, 150, 1e-3);
    anim->AddClip("other", Slide(true));  // adding another clip leaves the playing one where it is
    runner.Advance(0.25);
    EXPECT_NEAR(ball->rect.anchoredPosition.x, 25, 1e-3);
    // This takes both clips to 1.75 s, past their length of 1, so both stop and the copy holds its
    // end value.
    runner.Advance(1);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_FALSE(copied->isPlaying());
    EXPECT_NEAR(copy->rect.anchoredPosition.x, 200, 1e-3);
}

TEST_F(AnimationTest, DisablingFreezesTheClip) {
    anim->AddClip("slide", Slide(false));
    anim->Play("slide");
    runner.Advance(0.25);
    anim->SetEnabled(false);
    // Time spent disabled is not counted: the clip stays at 0.25 s, and after re-enabling the next
    // 0.25 s brings it to 0.5 and x to 150.
    runner.Advance(2);
    EXPECT_NEAR(ball->rect.anchoredPosition.x, 125, 1e-3);
    EXPECT_FLOAT_EQ(anim->clipTime(), 0.25f);
    anim->SetEnabled(true);
    runner.Advance(0.25);
    EXPECT_NEAR(ball->rect.anchoredPosition.x, 150, 1e-3);
}

TEST_F(AnimationTest, AlphaFadesThroughACanvasGroup) {
    Image* img = ball->AddComponent<Image>();
    AnimationClip fade;
    fade.length = 2;
    fade.alpha.keys = {{0, 1}, {2, 0}};
    anim->AddClip("fade", fade);
    anim->Play("fade");
    runner.Advance(1);
    // The test adds no CanvasGroup itself; playing a clip with alpha keys has to supply one. Half
    // way through the fade, alpha 0.5 of 255 is about 128.
    ASSERT_NE(ball->GetComponent<CanvasGroup>(), nullptr);
    EXPECT_NEAR(img->EffectiveColor().a, 128, 1);
    runner.Advance(1);
    EXPECT_EQ(img->EffectiveColor().a, 0);
    for (auto& cmd : BuildDrawList(e, nullptr))
        EXPECT_NE(cmd.source, ball) << "invisible graphics are not drawn";
}

TEST_F(AnimationTest, IdleAnimationsLetTheClockJump) {
    anim->AddClip("slide", Slide(false));
    runner.Advance(1);
    uint64_t before = runner.framesRun();
    runner.Advance(10);
    // With a clip added but not playing, ten seconds may pass in a single frame.
    EXPECT_LE(runner.framesRun() - before, 1u) << "nothing playing: no per-frame work";
    anim->Play("slide");
    before = runner.framesRun();
    runner.Advance(1);
    // One second in steps of at most 0.05 s needs at least 20 frames.
    EXPECT_GE(runner.framesRun() - before, 20u) << "a playing clip is drawn in short frames";
}

TEST_F(AnimationTest, PlaysAutomaticallyWhenEnabled) {
    GameObject* o = uitest::Box(ui, "Auto", {0, 0}, {10, 10});
    // The object is inactive while it is set up, so the component is first enabled after the clip
    // and playAutomatically are in place.
    o->SetActive(false);
    auto* a = o->AddComponent<Animation>();
    a->AddClip("pop", Slide(false));
    a->playAutomatically = "pop";
    EXPECT_FALSE(a->isPlaying());
    o->SetActive(true);
    EXPECT_TRUE(a->IsPlaying("pop"));
}

TEST_F(AnimationTest, ParticleBurstsFlyOutAndFade) {
    // A fixed seed keeps the random directions and speeds the same from run to run.
    Random::Seed(7);
    GameObject* fx = uitest::Box(ui, "Fx", {600, 300}, {40, 40});
    fx->SetActive(false);
    auto* burst = fx->AddComponent<ParticleBurst>();
    burst->count = 12;
    burst->lifetime = 1;
    fx->SetActive(true);
    ASSERT_EQ(burst->particles().size(), 12u) << "plays when enabled";
    // One frame of exactly half the lifetime, so distances and alpha can be checked at a known
    // age.
    runner.Frame(0.5);
    auto commands = BuildDrawList(e, nullptr);
    int drawn = 0;
    for (auto& cmd : commands) {
        if (cmd.source != fx) continue;
        ++drawn;
        Vec2 c = cmd.rect.Center();
        // The burst starts from the centre of the box, (600 + 20, 300 + 20). Particles fly at 0.4
        // to 1 times speed, so after 0.5 s their distance lies between 0.2 and 0.5 times speed.
        float d = std::hypot(c.x - 620, c.y - 320);
        EXPECT_LE(d, burst->speed * 0.5f + 1e-3);
        EXPECT_GE(d, burst->speed * 0.4f * 0.5f - 1e-3);
        EXPECT_NEAR(cmd.color.a, 128, 1);
        EXPECT_FLOAT_EQ(cmd.rect.w, burst->size);
    }
    EXPECT_EQ(drawn, 12);
    runner.Frame(0.5);
    // The second half second reaches the lifetime of 1, which ends the burst and lets the clock
    // jump again.
    EXPECT_FALSE(burst->playing());
    uint64_t before = runner.framesRun();
    runner.Advance(5);
    EXPECT_LE(runner.framesRun() - before, 1u);
}

}  // namespace
