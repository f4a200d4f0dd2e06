/*
 * Steps an Engine by hand through a HeadlessRunner and checks what components and the object tree
 * go through: hook order, fixed steps, lookups, scene switches, copies, deferred destruction,
 * systems and services. Test components append short strings to the vector that g_events points
 * at, which the fixture owns. A typical test builds objects, runs frames of chosen length, then
 * compares that list or the engine's own state. Frame lengths matter, since time left over from
 * one frame counts towards the fixed steps of the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/headless/headless_runner.h"

using namespace engine;

namespace {

// The engine calls hooks with no way to hand them the fixture, so they reach its list through this
// global. It is null except between SetUp and TearDown.
std::vector<std::string>* g_events = nullptr;

struct Recorder : Component {
    std::string tag;
    explicit Recorder(std::string t = "r") : tag(std::move(t)) {}
    // Builds entries such as "r:Awake". The null check drops hooks that run after TearDown, when
    // the fixture's engine member is itself destroyed.
    void Log(const char* hook) {
        if (g_events) g_events->push_back(tag + ":" + hook);
    }
    void Awake() override { Log("Awake"); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override { Log("Start"); }
    void Update() override {
        if (logUpdates) Log("Update");
    }
    // Counts instead of logging, so a fixed step that falls within a test's frames does not
    // disturb the event lists compared there.
    void FixedUpdate() override { ++fixedSteps; }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }
    bool logUpdates = true;
    int fixedSteps = 0;
};

// Member order matters: the runner is built from the engine, so the engine comes first, and events
// is declared before both so that it outlives them.
struct EngineTest : ::testing::Test {
    std::vector<std::string> events;
    Engine engine;
    HeadlessRunner runner{engine};
    void SetUp() override { g_events = &events; }
    void TearDown() override { g_events = nullptr; }
};

TEST_F(EngineTest, HooksRunInEngineOrder) {
    auto* obj = engine.Create("A");
    auto* r = obj->AddComponent<Recorder>();
    // No frame has run yet, so both hooks must have come from inside AddComponent. Start waits for
    // the first frame and precedes that frame's Update.
    EXPECT_EQ(events, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    runner.Frame(0.01);
    runner.Frame(0.01);
    EXPECT_EQ(events, (std::vector<std::string>{"r:Awake", "r:OnEnable", "r:Start", "r:Update", "r:Update"}));
    events.clear();
    obj->SetActive(false);
    // A frame while hidden must add no Update, and showing the object again must bring OnEnable
    // without a second Awake.
    runner.Frame(0.01);
    obj->SetActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"r:OnDisable", "r:OnEnable"}));
    events.clear();
    // Mutes Update so that the last list holds just the two closing hooks, whether or not the
    // object still gets an update in its final frame.
    r->logUpdates = false;
    engine.Destroy(obj);
    EXPECT_TRUE(events.empty()) << "destruction is deferred to the end of the frame";
    EXPECT_EQ(engine.FindAll("A").size(), 0u) << "a destroyed object is no longer found";
    runner.Frame(0.01);
    EXPECT_EQ(events, (std::vector<std::string>{"r:OnDisable", "r:OnDestroy"}));
    EXPECT_TRUE(engine.roots().empty());
}

TEST_F(EngineTest, AwakeWaitsUntilTheObjectIsActive) {
    auto* parent = engine.Create("P");
    parent->SetActive(false);
    // The child's own flag stays on; it is inactive only through its parent. Showing the parent
    // must therefore reach down and wake it within the same call, with no frame run.
    auto* child = parent->CreateChild("C");
    child->AddComponent<Recorder>("c");
    EXPECT_TRUE(events.empty());
    parent->SetActive(true);
    EXPECT_EQ(events, (std::vector<std::string>{"c:Awake", "c:OnEnable"}));
}

TEST_F(EngineTest, FixedUpdateRunsOnAccumulatedSteps) {
    auto* r = engine.Create("A")->AddComponent<Recorder>();
    r->logUpdates = false;
    runner.Frame(0.001);  // Start
    // No frame here is as long as a step, so each step comes from time carried over. Seven steps
    // use 0.14 s and 0.011 s stays for later.
    for (int i = 0; i < 10; ++i) runner.Frame(0.015);
    EXPECT_EQ(r->fixedSteps, 7);  // 0.151 s of frames hold 7 whole steps of 0.02 s
}

// Lets a test switch the sleep from outside, and keeps Recorder's counter to show which steps were
// missed.
struct Sleeper : Recorder {
    void Sleep(bool asleep) { SetFixedUpdateAsleep(asleep); }
};

// Alone, the sleeper takes the frame's steps without a visit; woken, it gets the steps an awake
// component would have had from then on, as the fixed clock never stopped.
TEST_F(EngineTest, ASleepingFixedUpdateKeepsTheStepsGoing) {
    auto* r = engine.Create("A")->AddComponent<Sleeper>();
    r->logUpdates = false;
    runner.Frame(0.001);
    r->Sleep(true);
    for (int i = 0; i < 10; ++i) runner.Frame(0.015);
    EXPECT_EQ(r->fixedSteps, 0);
    // The clock took seven steps although the component counted none. The comparison has a
    // tolerance because 0.02 has no exact binary form.
    EXPECT_NEAR(engine.fixedTime, 7 * 0.02, 1e-9);
    r->Sleep(false);
    // The 0.011 s left over from before the wake-up counts: with these 0.15 s it makes 0.161 s,
    // which holds 8 steps, where 0.15 s alone would hold 7.
    for (int i = 0; i < 10; ++i) runner.Frame(0.015);
    EXPECT_EQ(r->fixedSteps, 8);  // 0.301 s hold 15 steps, 7 of them slept through
}

// Headless frames are up to a second long: slept through all at once, a thousand of them still
// leave the fixed clock on its steps, so a sleeper woken then gets exactly the steps that follow.
TEST_F(EngineTest, LongFramesSleptThroughKeepTheStepsExact) {
    auto* r = engine.Create("A")->AddComponent<Sleeper>();
    r->logUpdates = false;
    runner.Frame(0.001);
    r->Sleep(true);
    for (int i = 0; i < 1000; ++i) runner.Frame(1.0);
    EXPECT_EQ(r->fixedSteps, 0);
    // Each one-second frame holds 50 steps, and the 0.001 s of the first frame stays over. The
    // tolerance is wider than for seven steps, as rounding error grows with the clock.
    EXPECT_NEAR(engine.fixedTime, 50000 * 0.02, 1e-6);
    r->Sleep(false);
    runner.Frame(0.019);  // 0.001 s left over before the sleep, 0.019 s now: one whole step
    EXPECT_EQ(r->fixedSteps, 1);
    // Each frame is now exactly one step long, so a remainder that had drifted could show up as a
    // missing or an extra step.
    for (int i = 0; i < 5; ++i) runner.Frame(0.02);
    EXPECT_EQ(r->fixedSteps, 6);
}

// With an awake component present the steps must really be visited, so the sleeper has to be
// passed over in each of them while its neighbour gets the usual 7.
TEST_F(EngineTest, ASleepingFixedUpdateIsSkippedBesideAwakeOnes) {
    auto* asleep = engine.Create("A")->AddComponent<Sleeper>();
    auto* awake = engine.Create("B")->AddComponent<Recorder>();
    asleep->logUpdates = awake->logUpdates = false;
    runner.Frame(0.001);
    asleep->Sleep(true);
    for (int i = 0; i < 10; ++i) runner.Frame(0.015);
    EXPECT_EQ(asleep->fixedSteps, 0);
    EXPECT_EQ(awake->fixedSteps, 7);
}

TEST_F(EngineTest, FindsByNameAndPath) {
    auto* root = engine.Create("Root");
    auto* a = root->CreateChild("A");
    auto* b = a->CreateChild("B");
    // Hides A, and B with it, to show that lookups by path and by name also reach inactive
    // objects. Find takes a path below the object it is called on, while FindPath starts with the
    // root's name.
    a->SetActive(false);
    EXPECT_EQ(root->Find("A/B"), b);
    EXPECT_EQ(engine.FindPath("Root/A/B"), b);
    EXPECT_EQ(root->Find("A/X"), nullptr);
    EXPECT_EQ(b->path(), "Root/A/B");
    EXPECT_EQ(engine.FindAll("B").size(), 1u);
}

// Publishes itself in a static that outlives any one engine. OnDestroy clears it only if it still
// points at this object, so an older holder going away cannot wipe out a newer one.
struct Holder : Component {
    static Holder* Instance;
    void Awake() override { Instance = this; }
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }
};
Holder* Holder::Instance = nullptr;

TEST_F(EngineTest, SceneSwitchKeepsPersistentObjects) {
    engine.RegisterScene("One", [](Engine& e) {
        auto* keep = e.Create("Keep");
        keep->AddComponent<Holder>();
        e.DontDestroyOnLoad(keep);
        e.Create("Gone")->AddComponent<Recorder>("gone");
    });
    engine.RegisterScene("Two", [](Engine& e) { e.Create("Fresh"); });
    engine.LoadSceneNow("One");
    // Set without a frame having run, so LoadSceneNow has built the scene by the time it returns.
    ASSERT_NE(Holder::Instance, nullptr);
    auto op = engine.LoadSceneAsync("Two");
    // Starts below any real progress so that a first reading of 0 passes; after that progress may
    // stand still but never fall.
    float last = -1;
    while (!op->isDone) {
        EXPECT_GE(op->progress, last);
        last = op->progress;
        runner.Frame(0.016);
    }
    EXPECT_EQ(op->progress, 1.0f);
    EXPECT_EQ(engine.sceneName(), "Two");
    EXPECT_NE(engine.FindPath("Keep"), nullptr);
    EXPECT_EQ(engine.FindPath("Gone"), nullptr);
    EXPECT_NE(engine.FindPath("Fresh"), nullptr);
    EXPECT_NE(std::find(events.begin(), events.end(), "gone:OnDestroy"), events.end());
    // The kept object's OnDestroy would have cleared this, so a value here means it went through
    // the switch without being destroyed.
    EXPECT_NE(Holder::Instance, nullptr);
    engine.Destroy(engine.FindPath("Keep"));
    runner.Frame(0.016);
    EXPECT_EQ(Holder::Instance, nullptr) << "a static holder is null once its object is gone";
}

struct Ball : Component {
    GameObject* label = nullptr;
    int value = 0;
    // A copied pointer would still aim at the template's own label; the map turns it into the
    // matching object of the copy. The plain value needs no such step.
    void OnCloned(const CloneMap& map) override { label = map.Map(label); }
};

TEST_F(EngineTest, InstantiateCopiesTheTemplateDeeply) {
    auto* tmpl = engine.Create("Ball");
    auto* label = tmpl->CreateChild("Label");
    auto* ball = tmpl->AddComponent<Ball>();
    ball->label = label;
    ball->value = 7;
    tmpl->SetActive(false);
    auto* parent = engine.Create("Row");
    auto* copy = engine.Instantiate(tmpl, parent);
    copy->SetActive(true);
    auto* cb = copy->GetComponent<Ball>();
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->value, 7);
    EXPECT_EQ(cb->label, copy->Find("Label")) << "references inside the copied tree point at the copy";
    EXPECT_NE(cb->label, label);
    EXPECT_EQ(copy->parent(), parent);
}

// Showing, hiding and moving walk only the subtrees whose flags change: after every step each object's
// flag must still be what its own flag and its ancestors' say, hidden subtrees and fresh copies included.
TEST_F(EngineTest, ActiveInHierarchyFollowsEveryShowHideMoveAndCopy) {
    auto* root = engine.Create("Root");
    auto* panel = root->CreateChild("Panel");
    auto* inner = panel->CreateChild("Inner");
    inner->CreateChild("Leaf");
    auto* tmpl = root->CreateChild("Template");
    tmpl->CreateChild("Hidden")->CreateChild("Below");
    tmpl->Find("Hidden")->SetActive(false);
    auto* shelf = engine.Create("Shelf");
    std::vector<GameObject*> all;
    // A std::function rather than a plain lambda, because it has to call itself by name to walk
    // down the children.
    const std::function<void(GameObject*)> collect = [&](GameObject* o) {
        all.push_back(o);
        for (const auto& child : o->children()) collect(child.get());
    };
    // Gathers the objects afresh on each call, since steps add copies and move subtrees between
    // roots.
    const auto expectTrue = [&](const std::string& step) {
        all.clear();
        for (const auto& r : engine.roots()) collect(r.get());
        for (GameObject* o : all) {
            bool truth = true;
            // Works out the answer from the own flags up to the root, independently of the flag
            // under test. For example, Inner shown under a hidden Root gives true, then true for
            // Panel, then false for Root, so false.
            for (GameObject* a = o; a; a = a->parent()) truth = truth && a->activeSelf();
            EXPECT_EQ(o->activeInHierarchy(), truth) << o->path() << " after " << step;
        }
    };
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // The order is part of the test: each step starts from the tree the one before left, such as
    // Shelf being hidden when Panel moves under it.
    const std::vector<Step> steps = {
        {"hiding an inner object", [&] { inner->SetActive(false); }},
        {"hiding the root", [&] { root->SetActive(false); }},
        {"showing the inner object under the hidden root", [&] { inner->SetActive(true); }},
        {"showing the root", [&] { root->SetActive(true); }},
        {"copying a template with a hidden child under a shown parent",
         [&] { engine.Instantiate(tmpl, panel); }},
        {"copying it under a hidden parent",
         [&] {
             shelf->SetActive(false);
             engine.Instantiate(tmpl, shelf);
         }},
        {"moving a shown subtree under the hidden parent", [&] { panel->SetParent(shelf); }},
        {"showing that parent", [&] { shelf->SetActive(true); }},
        {"showing the copies' hidden children",
         [&] {
             // Finds the template's own Hidden as well as those in the two copies, so three
             // subtrees, each with a Below, change here.
             for (GameObject* hidden : engine.FindAll("Hidden")) hidden->SetActive(true);
         }},
        {"moving the subtree back to a root", [&] { panel->SetParent(nullptr); }},
    };
    for (const Step& step : steps) {
        step.run();
        expectTrue(step.name);
    }
}

// The engine calls only the hooks a component's class overrides, told at AddComponent from the class
// itself: an override must run however it is declared, in the class or in one between, public,
// protected or private, and in a copy made from a template or put back by a kept scene.
void Note(const char* what) {
    if (g_events) g_events->push_back(what);
}
struct PublicHooks : Component {
    void Awake() override { Note("public:Awake"); }
    void OnDestroy() override { Note("public:OnDestroy"); }
};
struct PrivateHooks : Component {
private:
    void OnEnable() override { Note("private:OnEnable"); }
    void Start() override { Note("private:Start"); }
};
struct BetweenHooks : Component {
protected:
    void OnDisable() override { Note("between:OnDisable"); }
};
// Declares no hook itself, so its OnDisable runs only if an inherited override counts as one.
struct BelowBetween : BetweenHooks {};

TEST_F(EngineTest, EveryOverriddenHookRunsHoweverItIsDeclared) {
    const auto build = [](GameObject* o) {
        o->AddComponent<PublicHooks>();
        o->AddComponent<PrivateHooks>();
        o->AddComponent<BelowBetween>();
    };
    // Each hook is overridden by just one of the three classes, so this order does not depend on
    // which component is visited first, and one list serves both cases.
    const std::vector<std::string> whole = {"public:Awake", "private:OnEnable", "private:Start",
                                            "between:OnDisable", "public:OnDestroy"};
    auto* tmpl = engine.Create("Template");
    // Hidden before the components go on, so the template never wakes or starts and adds nothing
    // to either case's list.
    tmpl->SetActive(false);
    build(tmpl);
    struct Case {
        const char* name;
        std::function<GameObject*()> make;
    };
    const std::vector<Case> cases = {
        {"added",
         [&] {
             auto* o = engine.Create("Added");
             build(o);
             return o;
         }},
        {"copied from a template",
         [&] {
             auto* o = engine.Instantiate(tmpl);
             o->SetActive(true);
             return o;
         }},
    };
    for (const Case& c : cases) {
        // Cleared before the object is made, because Awake and OnEnable already run inside make.
        events.clear();
        GameObject* o = c.make();
        runner.Frame(0.01);
        engine.Destroy(o);
        runner.Frame(0.01);
        EXPECT_EQ(events, whole) << c.name;
    }
}

TEST_F(EngineTest, DelayedDestroyHappensAtItsTime) {
    auto* obj = engine.Create("Temp");
    engine.Destroy(obj, 2.0);
    // Stops at 1.9 s, just short of the delay, then goes on to 2.1 s, just past it. Until its time
    // comes the object can still be found, unlike one destroyed without a delay.
    runner.Advance(1.9);
    EXPECT_NE(engine.FindPath("Temp"), nullptr);
    runner.Advance(0.2);
    EXPECT_EQ(engine.FindPath("Temp"), nullptr);
}

TEST_F(EngineTest, TreeChangesFromHooksAreSafe) {
    // Changes the list of children from inside Update, while the engine is running hooks: one
    // child is added and one destroyed per frame.
    struct Spawner : Component {
        int spawned = 0;
        void Update() override {
            if (spawned < 50) {
                auto* o = gameObject()->CreateChild("Child" + std::to_string(spawned++));
                // Starts the child at the limit, so it never spawns children of its own and the
                // tree does not multiply.
                o->AddComponent<Spawner>()->spawned = 50;
                engine::Destroy(gameObject()->GetChild(0));
            }
        }
    };
    engine.Create("S")->AddComponent<Spawner>();
    // The first 50 frames each add and remove a child; the remaining ones leave time for the last
    // removal.
    for (int i = 0; i < 60; ++i) runner.Frame(0.01);
    EXPECT_EQ(engine.FindPath("S")->childCount(), 0u);
}

// A system that adds systems (a click opening an advert) goes on with its own state intact; those it
// added run from the next frame on, after every system that was there before.
TEST_F(EngineTest, ASystemMayAddSystemsWhileItRuns) {
    // The systems hold this local by reference, so no frame may run once the test body has ended.
    std::vector<std::string> ran;
    engine.AddSystem([&ran] { ran.push_back("first"); });
    // The 40-character name is too long for the usual in-place string storage, so a capture moved
    // or freed while the system runs is likely to show. The added flag keeps the second frame from
    // adding another 64.
    engine.AddSystem([this, &ran, name = std::string(40, 'g'), added = false]() mutable {
        ran.push_back("growing");
        if (added) return;
        added = true;
        // Enough of them to move any growing storage under the running system.
        for (int i = 0; i < 64; ++i)
            engine.AddSystem([&ran, i] { ran.push_back("new" + std::to_string(i)); });
        ran.push_back(name.substr(0, 3));  // its own captures, read after the additions
    });
    engine.AddSystem([&ran] { ran.push_back("last"); });
    runner.Frame(0.01);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "growing", "ggg", "last"}));
    ran.clear();
    runner.Frame(0.01);
    // Three systems from the start and 64 new ones, each run once in this second frame, in the
    // order they were added.
    ASSERT_EQ(ran.size(), 3u + 64u);
    EXPECT_EQ(ran[2], "last");
    EXPECT_EQ(ran[3], "new0");
    EXPECT_EQ(ran.back(), "new63");
}

// Services are found by type: each engine has its own, a type never installed reads null, and
// installing again replaces.
TEST_F(EngineTest, ServicesAreEachEnginesOwnByType) {
    struct Clock {
        int id;
    };
    struct Radio {};
    Engine other;
    EXPECT_EQ(engine.GetService<Clock>(), nullptr);
    engine.SetService(std::make_shared<Clock>(Clock{1}));
    // Set after the first engine's, so a store shared between engines would make the first one
    // read 2.
    other.SetService(std::make_shared<Clock>(Clock{2}));
    EXPECT_EQ(engine.GetService<Clock>()->id, 1);
    EXPECT_EQ(other.GetService<Clock>()->id, 2);
    EXPECT_EQ(engine.GetService<Radio>(), nullptr);
    engine.SetService(std::make_shared<Clock>(Clock{3}));
    EXPECT_EQ(engine.GetService<Clock>()->id, 3);
    // The type is spelled out because nullptr gives nothing to deduce it from; installing null
    // leaves the type reading as never installed.
    engine.SetService<Clock>(nullptr);
    EXPECT_EQ(engine.GetService<Clock>(), nullptr);
}

}  // namespace
