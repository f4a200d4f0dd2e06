// Every screen at every window the game is played in: the login screen, home and each of its panels
// (the lobby's two views, the waiting room with a full room), and the table with its overlays, laid out
// at a table of window sizes, from the smallest desktop window through the phone shapes of the web build
// (in CSS pixels and at their device pixel ratios) to ultra-wide. Every control must lie whole in the
// window and clear of every other control of the same layer; so must every label with text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/engine_setup.h"
#include "app/full_room.h"
#include "game/claim_winner.h"
#include "game/game_screen.h"
#include "game/result_dialog.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_runner.h"
#include "platform/services/advert_view.h"
#include "platform/storage/memory_pref_store.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"
#include "profile/player_info.h"
#include "shell/home_screen.h"

namespace fs = std::filesystem;

namespace Morvane {
namespace {

using engine::GameObject;
using engine::Rect;

// A window in pixels, and how many of them make one CSS pixel in a browser (1 on a desktop).
struct Window {
    int width, height;
    int pixelRatio = 1;
    std::string Name() const {
        return std::to_string(width) + "x" + std::to_string(height) +
               (pixelRatio > 1 ? "_dpr" + std::to_string(pixelRatio) : "");
    }
};

// The smallest text a phone shows readably, in CSS pixels.
constexpr float kSmallestText = 11;

void PrintTo(const Window& w, std::ostream* os) {
    *os << w.Name();
}

// The profile keeps names of up to 256 bytes, a social account's name or a friend's from another device
// among them; 40 wide letters are already far wider than any label that shows a name.
constexpr const char* kLongName = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";

bool IsControl(const GameObject* o) {
    return o->GetComponent<engine::Button>() || o->GetComponent<engine::InputField>();
}

bool IsLabel(const GameObject* o) {
    const auto* t = o->GetComponent<engine::Text>();
    return t && t->enabled() && !t->text.empty();
}

bool Inside(const Rect& r, const Rect& within) {
    constexpr float slack = 0.5f;
    return r.x >= within.x - slack && r.y >= within.y - slack && r.x + r.w <= within.x + within.w + slack &&
           r.y + r.h <= within.y + within.h + slack;
}

bool Overlap(const Rect& a, const Rect& b) {
    Rect both = a.Intersect(b);
    return both.w > 0.5f && both.h > 0.5f;
}

bool Below(const GameObject* o, const GameObject* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

// What one layer of a screen shows: its controls and labels, each with the area it must stay in (the
// window, or the scroll view it scrolls in). A shown panel is a layer of its own, over the rest.
struct Layer {
    std::vector<std::pair<GameObject*, Rect>> controls, labels;
};

void Collect(GameObject* o, const Rect& area, const std::vector<GameObject*>& skip, Layer& layer) {
    if (!o->activeSelf()) return;
    for (GameObject* s : skip)
        if (o == s) return;
    Rect within = area;
    if (o->GetComponent<engine::RectMask>()) within = o->WorldRect().Intersect(area);
    const Rect r = o->WorldRect();
    // Scrolled out of its view: not shown, so neither cut off nor in the way.
    if (!Overlap(r, within) && within.w < area.w) return;
    if (IsControl(o)) layer.controls.push_back({o, within});
    if (IsLabel(o)) layer.labels.push_back({o, within});
    for (auto& child : o->children()) Collect(child.get(), within, skip, layer);
}

void ExpectFits(GameObject* top, const std::vector<GameObject*>& skip, const Window& w,
                const std::string& what) {
    ASSERT_NE(top, nullptr) << what;
    Layer layer;
    Collect(top, {0, 0, float(w.width), float(w.height)}, skip, layer);
    EXPECT_FALSE(layer.controls.empty() && layer.labels.empty()) << what << " shows nothing";
    for (auto* list : {&layer.controls, &layer.labels})
        for (auto& [o, area] : *list)
            EXPECT_TRUE(Inside(o->WorldRect(), area)) << what << ": " << o->path() << " leaves the window";
    for (size_t i = 0; i < layer.controls.size(); ++i)
        for (size_t j = i + 1; j < layer.controls.size(); ++j) {
            GameObject* a = layer.controls[i].first;
            GameObject* b = layer.controls[j].first;
            if (Below(a, b) || Below(b, a)) continue;
            EXPECT_FALSE(Overlap(a->WorldRect(), b->WorldRect()))
                << what << ": " << a->path() << " covers " << b->path();
        }
    // A label's text stays in its box (a long name is fitted or cut, not run on), as the fixed-width
    // estimate of headless runs measures it.
    std::map<const GameObject*, std::vector<engine::TextLine>> drawn;
    for (engine::DrawCommand& c : engine::BuildDrawList(top->engine(), nullptr))
        if (c.kind == engine::DrawCommand::Kind::Text) drawn[c.source] = std::move(c.lines);
    for (auto& [label, area] : layer.labels) {
        // What is typed into a field is the field's own to show.
        if (label->parent() && label->parent()->GetComponent<engine::InputField>()) continue;
        const Rect box = label->WorldRect();
        for (const engine::TextLine& line : drawn[label]) {
            EXPECT_TRUE(line.x >= box.x - 1 && line.x + line.width <= box.x + box.w + 1)
                << what << ": the text of " << label->path() << " runs out of its box";
            for (const engine::TextRun& run : line.runs)
                EXPECT_GE(float(run.size) / float(w.pixelRatio), kSmallestText)
                    << what << ": " << label->path() << " is too small to read";
        }
    }
    // A label runs under no control but its own.
    for (auto& [label, labelArea] : layer.labels)
        for (auto& [control, controlArea] : layer.controls) {
            if (Below(label, control)) continue;
            EXPECT_FALSE(Overlap(label->WorldRect(), control->WorldRect()))
                << what << ": " << label->path() << " runs under " << control->path();
        }
}

class ScreenLayout : public ::testing::TestWithParam<Window> {
protected:
    void SetUp() override {
        data = fs::temp_directory_path() /
               ("velmora-layout-" + std::to_string(getpid()) + "-" + GetParam().Name());
        fs::remove_all(data);
        AppConfig config;
        config.dataDir = data.string();
        SetupHeadlessEngine(e, config);
        e.SetService<engine::PrefStore>(std::make_shared<engine::MemoryPrefStore>());
        e.input.screenWidth = GetParam().width;
        e.input.screenHeight = GetParam().height;
        e.input.pixelRatio = float(GetParam().pixelRatio);
        runner = std::make_unique<engine::HeadlessRunner>(e, 1.0 / 30);
    }
    void TearDown() override { fs::remove_all(data); }

    // A frame, then the layout of what it left on screen.
    void Settle(double seconds = 0.2) {
        runner->Advance(seconds);
        engine::Canvas::Layout(e, engine::Canvas::ActiveCanvases(e), e.input.screenWidth,
                               e.input.screenHeight);
    }

    void Resize(const Window& to) {
        e.input.screenWidth = to.width;
        e.input.screenHeight = to.height;
    }

    GameObject* Root(const char* name) {
        GameObject* root = e.FindPath(name);
        EXPECT_NE(root, nullptr) << name;
        return root;
    }

    fs::path data;
    engine::Engine e;
    std::unique_ptr<engine::HeadlessRunner> runner;
};

TEST_P(ScreenLayout, EveryScreenFitsTheWindow) {
    const Window w = GetParam();
    StartApp(e, "");
    ASSERT_TRUE(runner->AdvanceUntil([&] { return e.sceneName() == "Login"; }, 30));
    Settle(1);
    GameObject* login = Root("Login");
    ASSERT_NE(login, nullptr);
    ExpectFits(login, {}, w, "Login");

    // A signed-in player with the longest name, at home.
    PlayerInfo& profile = *PlayerInfo::Instance;
    profile.userName(kLongName);
    profile.login(1);
    // Home opened in a window of another shape, then the window resized to this one (the scaler's
    // weight follows the shape home started in), and last opened in this one.
    std::vector<GameObject*> panels;
    for (const Window opened : {Window{1600, 500}, Window{800, 1000}, w}) {
        Resize(opened);
        e.LoadScene("Home");
        runner->Advance(0.5);
        ASSERT_NE(HomeScreen::Instance, nullptr);
        Settle(2.5);
        Resize(w);
        HomeScreen& home = *HomeScreen::Instance;
        panels = {home.createOrJoin, home.playerWaiting, home.playerProfile, home.playConfirmation,
                  home.settings,     home.coinHistory,   home.achievement,   home.dailySpin,
                  home.dailyBonus,   home.howToPlay,     home.WatchVideo,    home.rateUs,
                  home.quitGame,     home.m_messageBox,  home.m_loadingPanel};
        for (GameObject* panel : panels) ASSERT_NE(panel, nullptr);
        for (GameObject* panel : panels) panel->SetActive(false);
        Settle();
        ExpectFits(home.gameObject(), panels, w, "Home opened at " + opened.Name());
    }
    HomeScreen& home = *HomeScreen::Instance;
    GameObject* root = home.gameObject();

    // An advert over home: its close button is clear of every home control, so a second tap that comes
    // late, after the advert has gone, presses nothing.
    if (auto* open = engine::AdvertView::Current(e)) open->Close();
    engine::AdvertShow show;
    show.title = "An advert";
    ASSERT_NE(engine::AdvertView::Open(e, show, {}), nullptr);
    Settle();
    GameObject* close = e.FindPath("Advert/Close");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(Inside(close->WorldRect(), {0, 0, float(w.width), float(w.height)}));
    Layer underneath;
    Collect(root, {0, 0, float(w.width), float(w.height)}, panels, underneath);
    for (auto& [control, area] : underneath.controls)
        EXPECT_FALSE(Overlap(close->WorldRect(), control->WorldRect()))
            << "the advert's close button sits over " << control->path();
    engine::AdvertView::Current(e)->Close();
    Settle();

    for (GameObject* panel : panels) {
        panel->SetActive(true);
        Settle(1);
        ExpectFits(panel, {}, w, panel->path());
        if (panel == home.createOrJoin) {
            // The lobby's second view: a party room created or joined by code.
            panel->Find("Dialog/Choose")->SetActive(false);
            panel->Find("Dialog/Party")->SetActive(true);
            Settle();
            ExpectFits(panel, {}, w, "the lobby's party view");
        }
        panel->SetActive(false);
    }

    // The logout question over the settings: a layer of its own.
    GameObject* ask = home.settings->Find("logoutConfirm");
    ASSERT_NE(ask, nullptr);
    home.settings->SetActive(true);
    ask->SetActive(true);
    Settle(0.5);
    ExpectFits(ask, {}, w, "the logout question");
    home.settings->SetActive(false);

    // Out of coins: the message box with the ways to coins under the message.
    home.ShowMessageBox("You dont have enough coins!");
    Settle(0.5);
    ASSERT_TRUE(home.m_messageBox->Find("Dialog/CoinWays")->activeSelf());
    ExpectFits(home.m_messageBox, {}, w, "the message box with the ways to coins");
    home.m_messageBox->SetActive(false);

    // The waiting room of a full room: five friends with long names.
    testing::FillWaitingRoom(home, {kLongName});
    Settle(1);
    ExpectFits(home.playerWaiting, {}, w, "the waiting room of a full room");
    testing::EmptyWaitingRoom(home);
}

TEST_P(ScreenLayout, TheTableAndItsOverlaysFitTheWindow) {
    const Window w = GetParam();
    StartApp(e, "Game");
    ASSERT_TRUE(runner->AdvanceUntil([] { return GameScreen::Current() != nullptr; }, 30));
    Settle(5);
    GameScreen& screen = *GameScreen::Current();
    const std::vector<GameObject*> overlays = {screen.quitGame, screen.m_messageBox, screen.winGame};
    for (GameObject* o : overlays) ASSERT_NE(o, nullptr);
    const std::vector<GameObject*> hidden = {screen.quitGame, screen.m_messageBox, screen.winGame,
                                             screen.m_loadingPanel, screen.waitingScreen};
    for (GameObject* o : hidden)
        if (o) o->SetActive(false);
    Settle();
    ExpectFits(screen.gameObject(), hidden, w, "the table");
    for (GameObject* o : overlays) {
        o->SetActive(true);
        Settle(0.5);
        ExpectFits(o, {}, w, o->path());
        if (o == screen.winGame) {
            // The results with a change of level announced, at the longest a level and stake run.
            auto* results = o->GetComponentInChildren<ResultDialog>(true);
            ASSERT_NE(results, nullptr);
            results->txtLevelChange->SetText(ResultDialog::LevelChangeText(1, 214748, 644244000));
            results->txtLevelChange->gameObject()->SetActive(true);
            results->txtNet->SetText(ResultDialog::NetText(-2147483647));
            Settle(0);
            ExpectFits(o, {}, w, "the results with a level change");
        }
        o->SetActive(false);
    }
}

// The table's small pieces: a closed hand's cover spans its whole panel; a row's LEFT badge is clear of
// the name; the first game's pointer covers no card but the one it points at, wherever it bobs.
TEST_P(ScreenLayout, TheTablesBadgesAndPointersCoverNothingElse) {
    StartApp(e, "Game");
    ASSERT_TRUE(runner->AdvanceUntil([] { return GameScreen::Current() != nullptr; }, 30));
    Settle(3);
    GameScreen& screen = *GameScreen::Current();
    for (auto& panel : screen.claimBoard->children()) {
        GameObject* done = panel->Find("ClaimDone");
        done->SetActive(true);
        Settle(0);
        const Rect shade = done->Find("Shade")->WorldRect(), whole = panel->WorldRect();
        EXPECT_NEAR(shade.x, whole.x, 0.5f) << panel->path();
        EXPECT_NEAR(shade.w, whole.w, 0.5f) << panel->path();
        EXPECT_NEAR(shade.h, whole.h, 0.5f) << panel->path();
        done->SetActive(false);
    }

    // The claim popup covers no cell of the number board and no hand.
    GameObject* popup = screen.claimWinner->gameObject();
    popup->SetActive(true);
    Settle(0);
    for (GameObject* area : {screen.cardBoard, screen.claimBoard})
        for (auto& part : area->children())
            EXPECT_FALSE(Overlap(popup->WorldRect(), part->WorldRect()))
                << "the claim popup covers " << part->path();
    popup->SetActive(false);

    ASSERT_FALSE(screen.usersContent->children().empty());
    GameObject* row = screen.usersContent->children().front().get();
    row->Find("Left")->SetActive(true);
    Settle(0);
    EXPECT_FALSE(Overlap(row->Find("Left")->WorldRect(), row->Find("PlayerName")->WorldRect()));
    EXPECT_TRUE(Below(row->Find("Left"), row));

    for (const char* card : {"Spade_1", "Heart_7", "Diamond_13"}) {
        GameObject* cell = screen.cardBoard->Find(card);
        ASSERT_NE(cell, nullptr) << card;
        screen.hand->SetActive(true);
        screen.hand->SetWorldPosition(cell->WorldRect().Center());
        for (double t = 0; t < 0.8; t += 0.1) {
            Settle(0.1);
            for (const char* part : {"Ring", "Arrow"})
                for (auto& other : screen.cardBoard->children()) {
                    if (other.get() == cell) continue;
                    EXPECT_FALSE(Overlap(screen.hand->Find(part)->WorldRect(), other->WorldRect()))
                        << "the pointer's " << part << " at " << card << " covers " << other->name();
                }
        }
        screen.hand->SetActive(false);
    }
}

// The smallest window the desktop opens, its old smallest, the two phone shapes of the web build in CSS
// pixels and at device pixel ratios of 2, 3 and 4, an old monitor, a tall window, the reference, a short
// wide one, full HD and ultra-wide.
INSTANTIATE_TEST_SUITE_P(Windows, ScreenLayout,
                         ::testing::Values(Window{640, 360}, Window{640, 480}, Window{740, 360},
                                           Window{1480, 720, 2}, Window{2220, 1080, 3}, Window{2960, 1440, 4},
                                           Window{844, 390}, Window{1688, 780, 2}, Window{2532, 1170, 3},
                                           Window{1024, 768}, Window{800, 1000}, Window{1280, 720},
                                           Window{1600, 500}, Window{1920, 1080}, Window{2560, 1080}),
                         [](const auto& info) { return info.param.Name(); });

}  // namespace
}  // namespace Morvane
