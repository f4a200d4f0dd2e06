#include "app/engine_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "game/autoplay_player.h"
#include "game/game_scene.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/headless/headless_runner.h"
#include "platform/services/vibrator.h"
#include "platform/storage/memory_pref_store.h"
#include "platform/ui/button.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"
#include "profile/app_config.h"
#include "shell/shell_scenes.h"

// The autoplay keeps "Home" and "Game" between games instead of building them again. The same games
// played twice, once building every scene anew and once keeping them, must go through the very same
// states: every second of play the two runs show the same frame, hold the same tree, and have played
// the same sounds and vibrations.
namespace Morvane {
namespace {

namespace fs = std::filesystem;

// A running hash (FNV-1a) of what the two runs are compared on: the states are too many to keep whole.
struct Digest {
    uint64_t value = 1469598103934665603ull;
    void Bytes(const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i)
            value = (value ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
    }
    template <typename T>
    Digest& operator<<(const T& plain) {
        static_assert(std::is_trivially_copyable_v<T>);
        Bytes(&plain, sizeof plain);
        return *this;
    }
    Digest& operator<<(const std::string& text) {
        *this << text.size();
        Bytes(text.data(), text.size());
        return *this;
    }
};

// Everything a script or a bug report can read of an object and its subtree, hidden objects included:
// names, flags, rectangles, which components, labels, pictures and controls.
void DescribeTree(const engine::GameObject& o, Digest& out) {
    out << o.name() << o.activeSelf() << o.activeInHierarchy() << o.rect.anchorMin << o.rect.anchorMax
        << o.rect.pivot << o.rect.sizeDelta << o.rect.anchoredPosition << o.rect.localScale
        << o.rect.localRotation;
    for (const auto& c : o.components()) out << typeid(*c).hash_code() << c->enabled();
    if (auto* text = o.GetComponent<engine::Text>()) out << text->text << text->color << text->fontSize;
    if (auto* image = o.GetComponent<engine::Image>())
        out << (image->sprite ? image->sprite->name : std::string("-")) << image->color << image->fillAmount;
    if (auto* button = o.GetComponent<engine::Button>()) out << button->interactable;
    if (auto* field = o.GetComponent<engine::InputField>()) out << field->text;
    out << o.childCount();
    for (const auto& child : o.children()) DescribeTree(*child, out);
}

// What the frame shows, command by command.
void DescribeFrame(engine::Engine& engine, Digest& out) {
    for (const engine::DrawCommand& c : engine::BuildDrawList(engine, nullptr)) {
        out << c.kind << c.rect << c.color << c.rotation << (c.sprite ? c.sprite->name : std::string("-"))
            << c.fillAmount;
        for (const engine::TextLine& line : c.lines)
            for (const engine::TextRun& run : line.runs) out << run.text;
    }
}

struct Moment {
    double time;
    std::string scene;
    uint64_t tree;   // a digest of the tree
    uint64_t frame;  // a digest of the frame
    uint64_t felt;   // a digest of the sounds played and the vibrations since the moment before
    bool operator==(const Moment& o) const {
        return time == o.time && scene == o.scene && tree == o.tree && frame == o.frame && felt == o.felt;
    }
};

std::ostream& operator<<(std::ostream& out, const Moment& m) {
    return out << m.scene << " at " << m.time << " s";
}

class KeptScenesTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("velmora_kept_scenes_" + std::to_string(::getpid()));
    void TearDown() override { fs::remove_all(dir); }
    int homeBuilds = 0, gameBuilds = 0;

    // The autoplay's games from a new profile, as a run of the simulator plays them, looked at after every
    // second of play.
    // Both runs play on the same device (its id names the player), each from a new profile.
    std::vector<Moment> Play(bool keep, int games, uint64_t seed) {
        fs::create_directories(dir);
        AppConfig config;
        config.dataDir = dir.string();
        engine::Engine engine;
        SetupHeadlessEngine(engine, config);
        homeBuilds = gameBuilds = 0;
        engine.RegisterScene("Home", [this](engine::Engine& e) {
            ++homeBuilds;
            BuildHomeScene(e);
        });
        engine.RegisterScene("Game", [this](engine::Engine& e) {
            ++gameBuilds;
            BuildGameScene(e);
        });
        engine.SetService<engine::PrefStore>(std::make_shared<engine::MemoryPrefStore>());
        if (keep) {
            engine.KeepScene("Home");
            engine.KeepScene("Game");
        }
        engine::Random::Seed(seed);
        engine::GameObject* holder = engine.Create("Autoplay");
        engine.DontDestroyOnLoad(holder);
        auto* player = holder->AddComponent<AutoplayPlayer>(games, seed, 1.0, false, nullptr);
        StartApp(engine, "");
        auto* audio = dynamic_cast<engine::RecordingAudio*>(engine.GetService<engine::AudioBackend>());
        auto* vibrator = dynamic_cast<engine::RecordingVibrator*>(engine.GetService<engine::Vibrator>());
        EXPECT_TRUE(audio && vibrator) << "the headless runs record what they play";
        engine::HeadlessRunner runner(engine, 1.0);
        std::vector<Moment> moments;
        while (player->outcome() == AutoplayPlayer::Outcome::Running &&
               engine.unscaledTime < 3600.0 * games) {
            runner.Advance(1.0);
            Digest tree, frame, felt;
            for (const auto& root : engine.roots()) DescribeTree(*root, tree);
            DescribeFrame(engine, frame);
            if (audio) {
                for (const auto& sound : audio->played) felt << sound.clip << sound.time;
                audio->played.clear();
            }
            if (vibrator) {
                for (int buzz : vibrator->calls) felt << buzz;
                vibrator->calls.clear();
            }
            moments.push_back({engine.unscaledTime, engine.sceneName(), tree.value, frame.value, felt.value});
        }
        EXPECT_EQ(player->outcome(), AutoplayPlayer::Outcome::Done) << player->reason();
        EXPECT_EQ(player->gamesPlayed(), games);
        return moments;
    }
};

TEST_F(KeptScenesTest, KeptScenesGoThroughTheStatesOfNewBuilds) {
    const std::vector<Moment> built = Play(false, 3, 11);
    EXPECT_EQ(homeBuilds, 3);
    EXPECT_EQ(gameBuilds, 3);
    const std::vector<Moment> kept = Play(true, 3, 11);
    EXPECT_EQ(homeBuilds, 1) << "the home screen is built once, and entered again before each game";
    EXPECT_EQ(gameBuilds, 1);
    ASSERT_GT(built.size(), 300u) << "three games take minutes of play";
    const size_t homes =
        size_t(std::count_if(built.begin(), built.end(), [](const Moment& m) { return m.scene == "Home"; }));
    EXPECT_GT(homes, 0u) << "the home screen was looked at between games";
    for (size_t i = 0; i < std::min(built.size(), kept.size()); ++i)
        ASSERT_EQ(kept[i], built[i]) << "the kept scenes first differ from new builds at " << built[i];
    EXPECT_EQ(kept.size(), built.size());
}

}  // namespace
}  // namespace Morvane
