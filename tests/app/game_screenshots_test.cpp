// Pictures of a real game for people to look at, at four screen shapes: a game in progress (marks, a
// closed kind, balls in the row, the claim popup) and the results dialog, drawn by the desktop renderer,
// with nothing cut off or overlapping. CI keeps them in the build tree's screenshots folder.
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/engine_setup.h"
#include "game/autoplay_player.h"
#include "game/claim_winner.h"
#include "game/game_screen.h"
#include "platform/core/random.h"
#include "platform/desktop/offscreen_renderer.h"
#include "platform/headless/headless_runner.h"

namespace fs = std::filesystem;

namespace Morvane {
namespace {

// Share of pixels that differ from the first one: a blank or failed frame is all one colour.
double Variety(const std::string& png) {
    SDL_Surface* raw = IMG_Load(png.c_str());
    if (!raw) return 0;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) return 0;
    auto* px = static_cast<const uint32_t*>(s->pixels);
    size_t n = size_t(s->w) * s->h, differ = 0;
    for (size_t i = 0; i < n; ++i) differ += px[i] != px[0];
    SDL_FreeSurface(s);
    return double(differ) / double(n);
}

bool Shown(GameObject* o) {
    return o && o->activeInHierarchy();
}

struct ScreenSize {
    int width, height;
    bool highContrast = false;
    std::string Name() const {
        return std::to_string(width) + "x" + std::to_string(height) + (highContrast ? "_high_contrast" : "");
    }
};

void PrintTo(const ScreenSize& s, std::ostream* os) {
    *os << s.Name();
}

std::string SizeName(const ::testing::TestParamInfo<ScreenSize>& info) {
    return info.param.Name();
}

bool Inside(const engine::Rect& r, int width, int height) {
    constexpr float slack = 0.5f;
    return r.x >= -slack && r.y >= -slack && r.x + r.w <= float(width) + slack &&
           r.y + r.h <= float(height) + slack;
}

bool Overlap(const engine::Rect& a, const engine::Rect& b) {
    engine::Rect both = a.Intersect(b);
    return both.w > 0.5f && both.h > 0.5f;
}

// Every control and panel of the table lies on the screen, and the table's parts and the six
// target panels lie clear of each other.
void ExpectWholeAndApart(GameScreen& screen, int width, int height) {
    GameObject* table = screen.gameObject()->Find("Table");
    ASSERT_NE(table, nullptr);
    std::vector<GameObject*> onScreen;
    for (const char* path : {"Header/Quit", "Header/Balls", "Header/NumberBoard", "Header/ClaimsLeft",
                             "Players", "BoardPanel", "ClaimBoard"})
        onScreen.push_back(table->Find(path));
    for (auto& cell : screen.cardBoard->children()) onScreen.push_back(cell.get());
    for (auto& panel : screen.claimBoard->children()) {
        onScreen.push_back(panel.get());
        onScreen.push_back(panel->Find("ClaimHint"));
    }
    for (GameObject* o : onScreen) {
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(Inside(o->WorldRect(), width, height)) << o->path() << " is cut off";
    }
    auto expectApart = [](const std::vector<GameObject*>& parts) {
        for (size_t i = 0; i < parts.size(); ++i)
            for (size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(Overlap(parts[i]->WorldRect(), parts[j]->WorldRect()))
                    << parts[i]->path() << " overlaps " << parts[j]->path();
    };
    expectApart({table->Find("Header"), table->Find("Players"), table->Find("BoardPanel"),
                 table->Find("ClaimBoard")});
    std::vector<GameObject*> panels;
    for (auto& panel : screen.claimBoard->children()) panels.push_back(panel.get());
    expectApart(panels);
    // A panel the player closed: the won banner covers the closer's name, and leaves the caption above
    // it, the prize and the stamp clear.
    for (GameObject* panel : panels)
        expectApart({panel->Find("Particle/Banner"), panel->Find("ClaimDone/Shade/Caption"),
                     panel->Find("WinAmount"), panel->Find("ClaimDone/Stamp")});
}

class GameScreenshots : public ::testing::TestWithParam<ScreenSize> {};

TEST_P(GameScreenshots, AGameInProgressAndItsResultsFitTheScreen) {
    const auto [width, height, highContrast] = GetParam();
    const std::string size = GetParam().Name();
    const fs::path out = VELMORA_SCREENSHOT_DIR;
    fs::create_directories(out);
    const fs::path data =
        fs::temp_directory_path() / ("velmora-screenshots-" + std::to_string(getpid()) + "-" + size);
    fs::remove_all(data);
    AppConfig config;
    config.dataDir = data.string();
    config.highContrast = highContrast;

    engine::Random::Seed(11);  // the same game, and so the same pictures, every run
    engine::Engine e;
    SetupHeadlessEngine(e, config);
    // The screen is this shape from the start, as a window of this size would be.
    e.input.screenWidth = width;
    e.input.screenHeight = height;
    auto* holder = e.Create("Autoplay");
    e.DontDestroyOnLoad(holder);
    holder->AddComponent<AutoplayPlayer>(1, 11, 1.0, false, [](const AutoplayRecord&) {});
    StartApp(e, "");
    engine::HeadlessRunner runner(e, 1.0 / 30);

    engine::OffscreenRenderer renderer(width, height);
    if (!renderer.ok()) GTEST_SKIP() << renderer.error();

    // Mid-game: a kind closed, the popup up and the ball row full.
    auto inProgress = [&] {
        GameScreen* s = GameScreen::Current();
        return s && s->outedCards.size() >= 5 && s->claimCounter() < 6 && s->claimWinner &&
               Shown(s->claimWinner->gameObject());
    };
    ASSERT_TRUE(runner.AdvanceUntil(inProgress, 330)) << "no claim popup during the game";
    renderer.Render(e);
    const std::string game = (out / ("game_in_progress_" + size + ".png")).string();
    ASSERT_TRUE(renderer.SavePng(game));
    // Half of what the table covers (and no less than half for the shapes the table nearly fills): a
    // window of another shape has bands of one colour beside the table.
    const float k = std::min(float(width) / 1280, float(height) / 720);
    const double tableShare = std::min(1.0, 1280.0 * 720 * k * k / (double(width) * height) * 1.34);
    EXPECT_GT(Variety(game), 0.5 * tableShare);
    ExpectWholeAndApart(*GameScreen::Current(), width, height);

    // The first game's pointer on a card in the middle of the board, as a new player sees it.
    GameScreen& playing = *GameScreen::Current();
    playing.hand->SetActive(true);
    playing.hand->SetWorldPosition(playing.cardBoard->Find("Heart_7")->WorldRect().Center());
    renderer.Render(e);
    ASSERT_TRUE(renderer.SavePng((out / ("first_game_pointer_" + size + ".png")).string()));
    playing.hand->SetActive(false);

    auto results = [&] {
        GameScreen* s = GameScreen::Current();
        return s && Shown(s->winGame);
    };
    ASSERT_TRUE(runner.AdvanceUntil(results, 330)) << "the results never showed";
    runner.Advance(2);  // the rows and totals fill in
    renderer.Render(e);
    const std::string dialog = (out / ("results_dialog_" + size + ".png")).string();
    ASSERT_TRUE(renderer.SavePng(dialog));
    EXPECT_GT(Variety(dialog), 0.3);
    GameObject* box = GameScreen::Current()->winGame->Find("ResultDialog");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(Inside(box->WorldRect(), width, height)) << "the results dialog is cut off";
    fs::remove_all(data);
}

// A phone's shape, an old monitor's, the old smallest window, an ultra-wide one, a tall window, a short
// wide one and a phone held sideways; and the phone's shape in high contrast.
INSTANTIATE_TEST_SUITE_P(Shapes, GameScreenshots,
                         ::testing::Values(ScreenSize{1280, 720}, ScreenSize{1024, 768}, ScreenSize{640, 480},
                                           ScreenSize{2560, 1080}, ScreenSize{800, 1000},
                                           ScreenSize{1600, 500}, ScreenSize{844, 390},
                                           ScreenSize{1280, 720, true}),
                         SizeName);

}  // namespace
}  // namespace Morvane
