/*
 * Checks when a frame has to be shown and how long the program may sleep between frames. A draw
 * hook builds each frame's draw list and counts the ones the pacer wants presented, so a test runs
 * frames and compares the count. The idle wait is the other half: empty when nothing is scheduled,
 * zero when each frame is wanted, otherwise the seconds to the next deadline.
 */
#include "platform/ui/frame_pacer.h"

#include <gtest/gtest.h>

#include "platform/headless/headless_runner.h"
#include "platform/ui/animation.h"
#include "ui_test_scene.h"

using namespace engine;

namespace {

// Frames of a headless run drawn the way the desktop runner draws them: a frame is presented only
// when the pacer says its draw list shows something new.
struct FramePacerTest : ::testing::Test {
    Engine e;
    HeadlessRunner runner{e, 1.0 / 60};
    FramePacer pacer;
    int presented = 0;
    GameObject* ui = uitest::MakeCanvas(e, "UI");
    Image* tile = uitest::Panel(ui, "Tile", {100, 100}, {200, 120});

    FramePacerTest() {
        e.onDraw = [this] { presented += pacer.NeedsPresent(BuildDrawList(e, nullptr)) ? 1 : 0; };
    }
    // The hook uses the pacer and the counter, which are destroyed before the engine, so it is
    // taken off while they still exist.
    ~FramePacerTest() override { e.onDraw = nullptr; }

    // Idle except for one delayed call. The due time is worked out in Start, so a frame must have
    // run before a test reads it.
    class Recolour : public Component {
    public:
        Image* image = nullptr;
        double due = 0;
        void Start() override {
            due = gameObject()->engine().time + 1.5;
            Invoke(
                "recolour",
                [this] {
                    image->color = {200, 40, 40, 255};
                },
                1.5);
        }
    };
};

TEST_F(FramePacerTest, AStillScreenIsDrawnOnceAndThenSleeps) {
    // The first frame starts the components; by the second each knows it has no per-frame work.
    runner.Frame(1.0 / 60);
    runner.Frame(1.0 / 60);
    EXPECT_EQ(presented, 1);
    EXPECT_FALSE(FramePacer::IdleWait(e).has_value()) << "nothing but an event can change this screen";
    // Frames that do run (input arriving, say) present nothing new.
    for (int i = 0; i < 30; ++i) runner.Frame(1.0 / 60);
    EXPECT_EQ(presented, 1);
}

TEST_F(FramePacerTest, AnAnimatedScreenIsDrawnEveryFrame) {
    AnimationClip spin;
    spin.length = 1;
    spin.loop = true;
    // From 0 to 360 over one second is 6 degrees for each frame of a sixtieth, so no two
    // neighbouring frames draw alike.
    spin.rotation.keys = {{0, 0}, {1, 360}};
    auto* anim = tile->gameObject()->AddComponent<Animation>();
    anim->AddClip("spin", spin);
    anim->Play("spin");
    runner.Frame(1.0 / 60);
    runner.Frame(1.0 / 60);
    ASSERT_EQ(FramePacer::IdleWait(e), 0.0) << "a running clip wants every frame";
    const int before = presented;
    for (int i = 0; i < 30; ++i) runner.Frame(1.0 / 60);
    EXPECT_EQ(presented, before + 30);

    // Once the clip stops, the screen is still again.
    anim->Stop();
    runner.Frame(1.0 / 60);
    const int settled = presented;
    runner.Advance(1);
    EXPECT_FALSE(FramePacer::IdleWait(e).has_value());
    // One more present is allowed for the picture settling after the stop; a whole second of
    // frames may not add more than that.
    EXPECT_LE(presented, settled + 1);
}

TEST_F(FramePacerTest, ASleepEndsAtTheNextDeadlineAndItsChangeIsDrawn) {
    auto* recolour = tile->gameObject()->AddComponent<Recolour>();
    recolour->image = tile;
    runner.Frame(1.0 / 60);
    runner.Frame(1.0 / 60);
    auto wait = FramePacer::IdleWait(e);
    ASSERT_TRUE(wait.has_value());
    EXPECT_NEAR(*wait, recolour->due - e.time, 1e-9);
    auto wake = FramePacer::NextWake(e);
    ASSERT_TRUE(wake && wake->snapTime);
    EXPECT_DOUBLE_EQ(*wake->snapTime, recolour->due);
    runner.Advance(3);
    EXPECT_EQ(presented, 2) << "the first frame and the recoloured one";
}

TEST_F(FramePacerTest, AForcedRedrawDrawsAnUnchangedScreen) {
    runner.Frame(1.0 / 60);
    pacer.ForceRedraw();
    runner.Frame(1.0 / 60);
    runner.Frame(1.0 / 60);
    // The first frame and the forced one. The third presents nothing, so a forced redraw is used
    // up by one frame.
    EXPECT_EQ(presented, 2);
}

TEST_F(FramePacerTest, NewPixelsInTheSamePictureCountAsAChange) {
    auto texture = Texture::Create(2, 2);
    auto sprite = std::make_shared<Sprite>();
    sprite->texture = texture;
    tile->sprite = sprite;
    runner.Frame(1.0 / 60);
    runner.Frame(1.0 / 60);
    EXPECT_EQ(presented, 1);
    texture->rgba[0] = 9;
    // The tile keeps the same sprite and texture objects, so the raised version is what marks the
    // pixels as new.
    ++texture->version;
    runner.Frame(1.0 / 60);
    EXPECT_EQ(presented, 2);
}

}  // namespace
