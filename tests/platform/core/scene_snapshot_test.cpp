/*
 * Checks that a scene marked with KeepScene is parked when left and put back as its builder made
 * it when entered again, without running the builder a second time. The tests load the scene,
 * change it as play would, go to the other scene and come back. The builds counter tells the two
 * outcomes apart: 1 means that the kept objects were reused, 2 that the scene had to be built
 * anew. The event list shows that a restored scene wakes and starts like a fresh one and that
 * nothing from the earlier visit carries on.
 */
#include "platform/core/scene_snapshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/ref.h"
#include "platform/headless/headless_runner.h"

using namespace engine;

namespace {

std::vector<std::string>* g_events = nullptr;

// Hooks, a field the builder sets, a field play changes, a sequence and a delayed call.
struct Counter : Component {
    std::string tag;
    int count = 0;
    explicit Counter(std::string t = "c") : tag(std::move(t)) {}
    void Log(const std::string& what) {
        if (g_events) g_events->push_back(tag + ":" + what);
    }
    // Logs the count along with the hook, so the event list shows which value was in place when
    // the component woke.
    void Awake() override { Log("Awake " + std::to_string(count)); }
    void OnEnable() override { Log("OnEnable"); }
    void Start() override {
        Log("Start");
        // Leaves two things pending: the call at 5 s and the sequence at 4 s, which therefore logs
        // first. Both must end when the scene is left and begin again with the next Start.
        Invoke(
            "late", [this] { Log("late call"); }, 5);
        StartCoroutine(Tick());
    }
    Task Tick() {
        co_await Wait(4);
        Log("tick");
    }
    void OnDisable() override { Log("OnDisable"); }
    void OnDestroy() override { Log("OnDestroy"); }
};

// No copy: a scene holding one can't be kept.
struct Unique : Component {
    // A unique_ptr member removes the component's copy constructor, so there is no way to save its
    // state.
    std::unique_ptr<int> value = std::make_unique<int>(1);
};

// Copyable but not assignable: put back by being made again in its place.
struct Fixed : Component {
    // A const member rules out assignment but still allows copying, so the saved state can't
    // simply be assigned back over the live component.
    const std::string label = "fixed";
    int uses = 0;
    void Awake() override {
        if (g_events) g_events->push_back(label + ":Awake " + std::to_string(uses));
    }
};

struct KeptSceneTest : ::testing::Test {
    std::vector<std::string> events;
    Engine engine;
    HeadlessRunner runner{engine, 1.0};
    int builds = 0;
    bool withUnique = false;
    bool withFixed = false;
    void SetUp() override {
        g_events = &events;
        // As the game's scenes are built: hidden while they are put together, shown at the end.
        engine.RegisterScene("Kept", [this](Engine& e) {
            // Counts the runs of the builder, which is how tests tell a restored scene from a
            // rebuilt one.
            ++builds;
            GameObject* root = e.Create("Kept");
            root->SetActive(false);
            // Set while the root is hidden, so Awake is still to come and logs 7 and not the
            // default 0.
            root->AddComponent<Counter>("root")->count = 7;
            GameObject* panel = root->CreateChild("Panel");
            // Hidden by its own flag as well, so it stays asleep when the root is shown at the
            // end.
            panel->SetActive(false);
            panel->AddComponent<Counter>("panel");
            root->CreateChild("List")->CreateChild("Row");
            // Both switches are read when the builder runs, so a test has to set them before its
            // first Load.
            if (withUnique) root->AddComponent<Unique>();
            if (withFixed) root->CreateChild("Fixed")->AddComponent<Fixed>()->uses = 3;
            root->SetActive(true);
        });
        engine.RegisterScene("Other", [](Engine& e) { e.Create("Other"); });
        engine.KeepScene("Kept");
    }
    void TearDown() override { g_events = nullptr; }
    void Load(const std::string& scene) {
        // LoadScene only asks for the switch; the short frame after it carries it out. Tests can
        // look for the new scene's objects once Load returns.
        engine.LoadScene(scene);
        runner.Frame(0.01);
    }
};

TEST_F(KeptSceneTest, LeavingAKeptSceneLooksLikeDestroyingIt) {
    Load("Kept");
    Ref<GameObject> root = engine.FindPath("Kept");
    Ref<Counter> counter = root->GetComponent<Counter>();
    runner.Frame(0.01);
    events.clear();
    Load("Other");
    // The panel was hidden from the start and so was not enabled: it gets no OnDisable, but
    // OnDestroy still comes. The root's hooks run before its child's.
    EXPECT_EQ(events, (std::vector<std::string>{"root:OnDisable", "root:OnDestroy", "panel:OnDestroy"}));
    EXPECT_FALSE(root) << "references to a parked scene read null";
    EXPECT_FALSE(counter);
    EXPECT_EQ(engine.FindPath("Kept"), nullptr);
    events.clear();
    // 10 s go past both the sequence due at 4 s and the call due at 5 s, which were pending when
    // the scene was left.
    runner.Advance(10);
    EXPECT_TRUE(events.empty()) << "a parked scene's sequences and delayed calls are over";
}

TEST_F(KeptSceneTest, ReenteringPutsTheSceneBackAsBuiltAndStartsItAgain) {
    Load("Kept");
    GameObject* root = engine.FindPath("Kept");
    runner.Frame(0.01);
    // Play changes it: a field, a shown panel, a renamed, moved and resized object, objects and a
    // component added.
    root->GetComponent<Counter>()->count = 99;
    root->Find("Panel")->SetActive(true);
    GameObject* row = root->Find("List/Row");
    row->SetName("Renamed");
    // The builder sets no size, so the 100 expected after the return is what a new object starts
    // with.
    row->rect.sizeDelta = {1, 2};
    // Moves a built object away from its built parent. On the return it has to be back under List,
    // with the panel empty again.
    row->SetParent(root->Find("Panel"));
    root->Find("List")->CreateChild("Added")->AddComponent<Counter>("added");
    root->AddComponent<Counter>("extra");
    runner.Frame(0.01);

    Load("Other");
    events.clear();
    Load("Kept");
    runner.Frame(0.01);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(engine.FindPath("Kept"), root) << "the very objects come back";
    EXPECT_EQ(root->components().size(), 1u) << "a component added since is gone";
    EXPECT_EQ(root->GetComponent<Counter>()->count, 7) << "fields are as the builder set them";
    EXPECT_FALSE(root->Find("Panel")->activeSelf());
    EXPECT_EQ(root->Find("List/Added"), nullptr);
    ASSERT_NE(root->Find("List/Row"), nullptr);
    EXPECT_EQ(root->Find("List/Row")->rect.sizeDelta.x, 100);
    EXPECT_EQ(root->Find("Panel")->childCount(), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"root:Awake 7", "root:OnEnable", "root:Start"}))
        << "the hidden panel sleeps, as in a new build";
    events.clear();
    // Start ran anew on entry, so its sequence and delayed call come 4 s and 5 s later, once each.
    // A second entry of either would mean that one survived from the first visit.
    runner.Advance(5);
    EXPECT_EQ(events, (std::vector<std::string>{"root:tick", "root:late call"}));
}

TEST_F(KeptSceneTest, BuiltObjectsMovedUnderObjectsMadeSinceComeBackAndTheNewOnesGo) {
    Load("Kept");
    GameObject* root = engine.FindPath("Kept");
    GameObject* list = root->Find("List");
    GameObject* row = list->Find("Row");
    GameObject* panel = root->Find("Panel");
    // Play makes objects in two places, moves a built one under a new one and the panel (with its
    // subtree) under the list, and puts the list first.
    GameObject* holder = root->CreateChild("Holder");
    holder->CreateChild("Inner")->AddComponent<Counter>("inner");
    // Puts a built object two levels below objects that will be dropped. It must be taken out
    // before they go, or it would be destroyed along with them.
    row->SetParent(holder->Find("Inner"));
    list->CreateChild("Extra");
    panel->SetParent(list);
    // Changes the order among the root's children too, so restoring the parents alone would not be
    // enough.
    list->SetSiblingIndex(0);
    runner.Frame(0.01);

    Load("Other");
    events.clear();
    Load("Kept");
    EXPECT_EQ(builds, 1);
    ASSERT_EQ(engine.FindPath("Kept"), root);
    std::vector<std::string> children;
    for (const auto& child : root->children()) children.push_back(child->name());
    // Both the set and the order must match the builder: Panel was created first, and Holder is
    // gone.
    EXPECT_EQ(children, (std::vector<std::string>{"Panel", "List"}));
    EXPECT_EQ(root->Find("Panel"), panel);
    EXPECT_EQ(panel->parent(), root);
    ASSERT_EQ(list->childCount(), 1u);
    // Compared by pointer: the row is the object first built, not a new one of the same name.
    EXPECT_EQ(list->GetChild(0), row);
    EXPECT_EQ(row->parent(), list);
    EXPECT_EQ(engine.FindAll("Inner").size(), 0u);
    EXPECT_EQ(engine.FindAll("Extra").size(), 0u);
    runner.Frame(0.01);
    EXPECT_EQ(events, (std::vector<std::string>{"root:Awake 7", "root:OnEnable", "root:Start"}))
        << "only what was built wakes; the made objects' components are gone";
}

TEST_F(KeptSceneTest, EachKindOfComponentComesBackAsBuiltWhateverPlayDidToIt) {
    withFixed = true;
    Load("Kept");
    GameObject* root = engine.FindPath("Kept");
    auto* counter = root->GetComponent<Counter>();
    auto* fixed = root->Find("Fixed")->GetComponent<Fixed>();
    counter->count = 99;
    // The enabled flag belongs to the state that is put back, along with the fields, so both
    // components are switched off here.
    counter->SetEnabled(false);
    fixed->uses = 42;
    fixed->SetEnabled(false);
    runner.Frame(0.01);

    Load("Other");
    events.clear();
    Load("Kept");
    runner.Frame(0.01);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(root->GetComponent<Counter>(), counter) << "put back in place, not replaced";
    // This component can't be assigned, yet its address must stay the same: it is made again in
    // the memory it already had, so old pointers to it work after the return.
    EXPECT_EQ(root->Find("Fixed")->GetComponent<Fixed>(), fixed);
    EXPECT_EQ(counter->count, 7);
    EXPECT_EQ(fixed->uses, 3);
    EXPECT_TRUE(counter->enabled());
    EXPECT_TRUE(fixed->enabled());
    EXPECT_EQ(counter->gameObject(), root);
    // Showing the root wakes its own component first and the child's after it; Start follows in a
    // later pass, once both are awake.
    EXPECT_EQ(events,
              (std::vector<std::string>{"root:Awake 7", "root:OnEnable", "fixed:Awake 3", "root:Start"}));
    events.clear();
    runner.Advance(5);
    EXPECT_EQ(events, (std::vector<std::string>{"root:tick", "root:late call"}))
        << "its sequences and delayed calls run once, as in a new build";
}

// A kept scene is put back as built when it is left. Until it is entered again it must still look gone
// to anything that kept a pointer, and what was asked of its objects in play must not be answered from
// before: a component added in play and looked up is gone on entry.
TEST_F(KeptSceneTest, AParkedSceneReadsAsGoneAndForgetsWhatPlayAdded) {
    struct Extra : Component {};
    Load("Kept");
    GameObject* root = engine.FindPath("Kept");
    GameObject* list = root->Find("List");
    auto* counter = root->GetComponent<Counter>();
    list->AddComponent<Extra>();
    // Looks the component up before leaving, so an answer remembered from this call would show as
    // a wrong result after the return.
    ASSERT_NE(list->GetComponent<Extra>(), nullptr);
    runner.Frame(0.01);

    Load("Other");
    // The raw pointers may still be read here because a parked scene's objects stay in memory;
    // they just report themselves as destroyed.
    EXPECT_TRUE(root->destroyed());
    EXPECT_TRUE(list->destroyed());
    EXPECT_TRUE(counter->destroyed());
    EXPECT_FALSE(counter->isActiveAndEnabled());
    engine.Destroy(list);  // a stale pointer's destroy changes nothing
    engine.Destroy(counter);
    runner.Frame(0.01);
    Load("Kept");
    EXPECT_EQ(builds, 1);
    ASSERT_EQ(engine.FindPath("Kept/List"), list);
    EXPECT_FALSE(list->destroyed());
    EXPECT_FALSE(counter->destroyed());
    EXPECT_TRUE(counter->isActiveAndEnabled());
    EXPECT_EQ(list->GetComponent<Extra>(), nullptr) << "the component added in play went with the parking";
    EXPECT_EQ(list->components().size(), 0u);
}

TEST_F(KeptSceneTest, ASceneMissingAnObjectItWasBuiltWithIsBuiltAgain) {
    Load("Kept");
    GameObject* root = engine.FindPath("Kept");
    // A built object that is really destroyed can't be put back, so the scene can't be restored
    // and the next entry runs the builder.
    engine.Destroy(root->Find("List/Row"));
    runner.Frame(0.01);
    Load("Other");
    Load("Kept");
    EXPECT_EQ(builds, 2);
    ASSERT_NE(engine.FindPath("Kept"), nullptr);
    EXPECT_NE(engine.FindPath("Kept/List/Row"), nullptr);
    // One root and not two: what was left of the incomplete scene must not appear beside the new
    // build.
    EXPECT_EQ(engine.FindAll("Kept").size(), 1u);
}

TEST_F(KeptSceneTest, AnObjectMadeWhereABuiltOneWasDestroyedIsNotTakenForIt) {
    Load("Kept");
    GameObject* list = engine.FindPath("Kept/List");
    engine.Destroy(list->Find("Row"));
    runner.Frame(0.01);
    // The new object has the same name and parent as the lost one, and perhaps its address, so
    // none of these is proof that it is the built object.
    list->CreateChild("Row")->rect.sizeDelta = {5, 5};  // likely in the freed object's memory
    runner.Frame(0.01);
    Load("Other");
    Load("Kept");
    EXPECT_EQ(builds, 2);
    ASSERT_NE(engine.FindPath("Kept/List/Row"), nullptr);
    // The size tells them apart: 5 would mean that the replacement was taken for the built row,
    // and 100 shows a newly built one.
    EXPECT_EQ(engine.FindPath("Kept/List/Row")->rect.sizeDelta.x, 100);
    EXPECT_EQ(engine.FindAll("Kept").size(), 1u);
}

TEST_F(KeptSceneTest, ChildrenOnlyReorderedComeBackInTheirBuiltOrder) {
    Load("Kept");
    GameObject* root = engine.FindPath("Kept");
    // Changes nothing but the order: no object is added, lost or given another parent, so a check
    // for those changes alone would miss it.
    root->Find("List")->SetAsLastSibling();
    runner.Frame(0.01);
    Load("Other");
    Load("Kept");
    EXPECT_EQ(builds, 1);
    ASSERT_EQ(root->childCount(), 2u);
    EXPECT_EQ(root->GetChild(0)->name(), "Panel");
    EXPECT_EQ(root->GetChild(1)->name(), "List");
}

TEST_F(KeptSceneTest, ASceneMissingAComponentItWasBuiltWithIsBuiltAgain) {
    Load("Kept");
    GameObject* root = engine.FindPath("Kept");
    // The objects are all still there; one missing component is enough to make the scene unfit for
    // restoring.
    root->Find("Panel")->RemoveComponent(root->Find("Panel")->GetComponent<Counter>());
    runner.Frame(0.01);
    Load("Other");
    Load("Kept");
    EXPECT_EQ(builds, 2);
    ASSERT_NE(engine.FindPath("Kept/Panel"), nullptr);
    EXPECT_NE(engine.FindPath("Kept/Panel")->GetComponent<Counter>(), nullptr);
    EXPECT_EQ(engine.FindAll("Kept").size(), 1u);
}

TEST_F(KeptSceneTest, ASceneWithAComponentThatCantBeCopiedIsBuiltEveryTime) {
    // One component without a copy is enough to keep the whole scene from being saved, even though
    // KeepScene was called for it and play changes nothing.
    withUnique = true;
    Load("Kept");
    Load("Other");
    Load("Kept");
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(engine.FindAll("Kept").size(), 1u);
}

}  // namespace
