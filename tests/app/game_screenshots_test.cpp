// Pictures of a real game for people to look at: a game in progress (marks, a closed kind, balls in
// the row, the claim popup) and the results dialog, drawn by the desktop renderer. CI keeps them in
// the build tree's screenshots folder.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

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

TEST(GameScreenshots, AGameInProgressAndItsResults) {
    const fs::path out = VELMORA_SCREENSHOT_DIR;
    fs::create_directories(out);
    const fs::path data = fs::temp_directory_path() / "velmora-screenshots";
    fs::remove_all(data);
    AppConfig config;
    config.dataDir = data.string();

    engine::Random::Seed(11);  // the same game, and so the same pictures, every run
    engine::Engine e;
    SetupHeadlessEngine(e, config);
    auto* holder = e.Create("Autoplay");
    e.DontDestroyOnLoad(holder);
    holder->AddComponent<AutoplayPlayer>(1, 11, 1.0, false, [](const AutoplayRecord&) {});
    StartApp(e, "");
    engine::HeadlessRunner runner(e, 1.0 / 30);

    engine::OffscreenRenderer renderer(1280, 720);
    if (!renderer.ok()) GTEST_SKIP() << renderer.error();

    // Mid-game: a kind closed, the popup up and the ball row full.
    auto inProgress = [&] {
        GameScreen* s = GameScreen::Current();
        return s && s->outedCards.size() >= 5 && s->claimCounter() < 6 && s->claimWinner &&
               Shown(s->claimWinner->gameObject());
    };
    ASSERT_TRUE(runner.AdvanceUntil(inProgress, 330)) << "no claim popup during the game";
    renderer.Render(e);
    const std::string game = (out / "game_in_progress.png").string();
    ASSERT_TRUE(renderer.SavePng(game));
    EXPECT_GT(Variety(game), 0.5);

    auto results = [&] {
        GameScreen* s = GameScreen::Current();
        return s && Shown(s->winGame);
    };
    ASSERT_TRUE(runner.AdvanceUntil(results, 330)) << "the results never showed";
    runner.Advance(2);  // the rows and totals fill in
    renderer.Render(e);
    const std::string dialog = (out / "results_dialog.png").string();
    ASSERT_TRUE(renderer.SavePng(dialog));
    EXPECT_GT(Variety(dialog), 0.3);
    fs::remove_all(data);
}

}  // namespace
}  // namespace Morvane
