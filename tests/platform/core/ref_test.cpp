/*
 * Checks that a Ref reads null once the object or component it points to is gone, whatever removed
 * it: a deferred Destroy, RemoveComponent or a scene switch. Until then it compares equal to the
 * raw pointer it was made from. Raw pointers kept by the tests don't change, so a Ref is what is
 * read after the removal.
 */
#include "platform/core/ref.h"

#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/headless/headless_runner.h"

using namespace engine;

namespace {

struct Marker : Component {};

struct RefTest : ::testing::Test {
    Engine engine;
    HeadlessRunner runner{engine};
};

TEST_F(RefTest, AnEmptyRefReadsNull) {
    Ref<GameObject> none;
    Ref<Marker> cleared = nullptr;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_EQ(cleared, nullptr);
}

TEST_F(RefTest, AnObjectReadsNullOnceItsDeferredDestructionRan) {
    GameObject* obj = engine.Create("Ball");
    Ref<GameObject> ref = obj;
    Ref<GameObject> copy = ref;
    engine.Destroy(obj);
    EXPECT_EQ(ref, obj) << "destruction waits for the end of the frame";
    // A frame of zero length is enough: the destruction hangs on the end of a frame, not on time
    // passing. The copy made earlier must be cleared as well as the first reference.
    runner.Frame(0);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(copy);
}

TEST_F(RefTest, AComponentReadsNullWhenRemovedAloneOrWithItsObject) {
    GameObject* obj = engine.Create("Holder");
    Ref<Marker> alone = obj->AddComponent<Marker>();
    Ref<Marker> withObject = engine.Create("Other")->AddComponent<Marker>();
    obj->RemoveComponent(alone.get());
    engine.Destroy(withObject->gameObject());
    runner.Frame(0);
    EXPECT_FALSE(alone) << "its object lives on, the component does not";
    EXPECT_FALSE(withObject);
    EXPECT_TRUE(engine.FindPath("Holder"));
}

TEST_F(RefTest, ASceneSwitchClearsReferencesIntoTheOldScene) {
    engine.RegisterScene("One", [](Engine& e) { e.Create("Panel"); });
    engine.RegisterScene("Two", [](Engine&) {});
    engine.LoadSceneNow("One");
    Ref<GameObject> panel = engine.FindPath("Panel");
    ASSERT_TRUE(panel);
    // Switches at once, so the old scene's objects are gone without a frame in between.
    engine.LoadSceneNow("Two");
    EXPECT_FALSE(panel);
}

}  // namespace
