#include "app/autoplay.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

#include "app/engine_setup.h"
#include "game/autoplay_player.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/headless/headless_runner.h"
#include "platform/services/vibrator.h"
#include "platform/storage/memory_pref_store.h"
#include "platform/storage/sqlite_pref_store.h"
#include "profile/player_info.h"

namespace Morvane {

namespace {

// Frames may be this long: per-frame work reads deltaTime, and every deadline still ends a frame.
constexpr double kMaxFrame = 1.0;

// Committing every save of thousands of games would cost a disk sync each: the run plays on the
// profile in memory and writes it to the data folder now and then and at the end.
constexpr int kGamesPerCommit = 1000;

bool WriteBack(const engine::PrefStore& from, engine::PrefStore& to) {
    const auto values = from.All();
    for (const auto& [key, value] : to.All())
        if (!values.count(key)) to.DeleteKey(key);
    for (const auto& [key, value] : values) {
        if (const int* number = std::get_if<int>(&value))
            to.SetInt(key, *number);
        else
            to.SetString(key, std::get<std::string>(value));
    }
    return to.Save();
}

uint64_t FreshSeed() {
    std::random_device device;
    return (uint64_t(device()) << 32) | device();
}

}  // namespace

int RunAutoplay(const AutoplayOptions& options) {
    std::ofstream report;
    if (!options.reportPath.empty()) {
        report.open(options.reportPath, std::ios::out | std::ios::trunc);
        if (!report) {
            std::cerr << "velmora: can't write the report " << options.reportPath << "\n";
            return 1;
        }
    }
    const uint64_t seed = options.seed ? *options.seed : FreshSeed();
    AppConfig config = options.config;
    if (!options.dataDir.empty()) config.dataDir = options.dataDir;

    engine::Engine engine;
    SetupHeadlessEngine(engine, config);
    auto memory = std::make_shared<engine::MemoryPrefStore>(engine.GetService<engine::PrefStore>()->All());
    engine.SetService<engine::PrefStore>(memory);
    engine::SqlitePrefStore disk(
        (std::filesystem::path(config.dataDir) / engine::SqlitePrefStore::kFileName).string());
    auto* audio = dynamic_cast<engine::RecordingAudio*>(engine.GetService<engine::AudioBackend>());
    auto* vibrator = dynamic_cast<engine::RecordingVibrator*>(engine.GetService<engine::Vibrator>());
    engine::Random::Seed(AutoplayPlayer::GameSeed(seed, 1));
    engine::GameObject* holder = engine.Create("Autoplay");
    engine.DontDestroyOnLoad(holder);
    auto* player = holder->AddComponent<AutoplayPlayer>(options.games, seed, options.markDelay,
                                                        report.is_open(), [&](const AutoplayRecord& record) {
                                                            if (report.is_open())
                                                                report << AutoplayRecordJson(record) << '\n';
                                                            // Nobody listens to a simulated game: keep the
                                                            // recorders from growing without end.
                                                            if (audio) audio->played.clear();
                                                            if (vibrator) vibrator->calls.clear();
                                                            if (record.game % kGamesPerCommit == 0)
                                                                WriteBack(*memory, disk);
                                                        });
    StartApp(engine, "");

    engine::HeadlessRunner runner(engine, kMaxFrame);
    if (options.games > 0)
        runner.AdvanceUntil([player] { return player->outcome() != AutoplayPlayer::Outcome::Running; }, 1e12);

    const bool saved = WriteBack(*memory, disk);
    const int32_t coins = PlayerInfo::Instance ? PlayerInfo::Instance->coins() : 0;
    std::cout << "games " << player->gamesPlayed() << ", wins " << player->wins() << ", coins " << coins
              << "\n";
    report.flush();
    if (!saved) {
        std::cerr << "velmora: can't store the profile in " << config.dataDir << "\n";
        return 1;
    }
    if (report.is_open() && !report) {
        std::cerr << "velmora: writing the report " << options.reportPath << " failed\n";
        return 1;
    }
    switch (player->outcome()) {
        case AutoplayPlayer::Outcome::OutOfCoins:
            std::cerr << "velmora: stopped after " << player->gamesPlayed() << " games: " << player->reason()
                      << "\n";
            return 3;
        case AutoplayPlayer::Outcome::Stuck:
            std::cerr << "velmora: autoplay stuck in game " << player->gamesPlayed() + 1 << ": "
                      << player->reason() << "\n";
            return 1;
        default:
            return 0;
    }
}

}  // namespace Morvane
