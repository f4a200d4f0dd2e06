#include "app/autoplay_games.h"

#include <filesystem>
#include <ostream>

#include "app/autoplay_rules.h"
#include "app/engine_setup.h"
#include "game/autoplay_player.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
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

// The report's lines gather in memory and go out in blocks of about this size (and whenever the
// profile is written, so the two agree on disk): a write per game cost more than making its line.
constexpr size_t kReportBlock = size_t(1) << 20;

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

// The log's lines reach the disk with the profile, at the end (however the share ends) and before an
// error line, instead of one write each.
struct HeldLog {
    HeldLog() { engine::Log::HoldFile(true); }
    ~HeldLog() { engine::Log::HoldFile(false); }
    HeldLog(const HeldLog&) = delete;
    HeldLog& operator=(const HeldLog&) = delete;
};

const char* OutcomeName(AutoplayPlayer::Outcome outcome) {
    switch (outcome) {
        case AutoplayPlayer::Outcome::OutOfCoins:
            return "out_of_coins";
        case AutoplayPlayer::Outcome::Stuck:
            return "stuck";
        default:
            return "done";
    }
}

}  // namespace

int PlayAutoplayShare(const AutoplayOptions& options, const AutoplayShare& share, std::ostream* report,
                      AutoplaySummary& summary, const std::function<void(int)>& onGame,
                      std::string& message) {
    AppConfig config = options.config;
    config.dataDir = share.dataDir;
    const HeldLog heldLog;

    engine::Engine engine;
    SetupHeadlessEngine(engine, config);
    // Thousands of trips between the home screen and the game: each scene is built once and re-entered as
    // built, instead of torn down and built again for every game.
    engine.KeepScene("Home");
    engine.KeepScene("Game");
    auto memory = std::make_shared<engine::MemoryPrefStore>(engine.GetService<engine::PrefStore>()->All());
    engine.SetService<engine::PrefStore>(memory);
    engine::SqlitePrefStore disk(
        (std::filesystem::path(config.dataDir) / engine::SqlitePrefStore::kFileName).string());
    auto* audio = dynamic_cast<engine::RecordingAudio*>(engine.GetService<engine::AudioBackend>());
    auto* vibrator = dynamic_cast<engine::RecordingVibrator*>(engine.GetService<engine::Vibrator>());
    engine::Random::Seed(AutoplayPlayer::GameSeed(share.seed, 1));
    engine::GameObject* holder = engine.Create("Autoplay");
    engine.DontDestroyOnLoad(holder);
    int played = 0;
    std::string lines;  // the report's lines not written yet, the storage kept from block to block
    auto writeLines = [&] {
        if (!report || lines.empty()) return;
        report->write(lines.data(), std::streamsize(lines.size()));
        lines.clear();
    };
    // A sweep point's delay closes each of its lines.
    auto endLine = [&] {
        if (!options.lineEnd.empty()) {
            lines.pop_back();
            lines += options.lineEnd;
        }
        lines += '\n';
    };
    auto recordGame = [&](const AutoplayRecord& record) {
        if (report) {
            AppendAutoplayRecordJson(record, lines);
            endLine();
            if (lines.size() >= kReportBlock) writeLines();
        }
        summary.AddGame(record);
        // Nobody listens to a simulated game: keep the recorders from growing without end.
        if (audio) audio->played.clear();
        if (vibrator) vibrator->calls.clear();
        if (++played % kGamesPerCommit == 0) {
            writeLines();
            if (PlayerInfo::Instance) PlayerInfo::Instance->CommitBatch();
            WriteBack(*memory, disk);
            engine::Log::Flush();
        }
        if (onGame) onGame(played);
    };
    auto* player = holder->AddComponent<AutoplayPlayer>(share.games, share.seed, options.markDelay,
                                                        report != nullptr, recordGame);
    player->NumberFrom(share.firstGame);
    auto recordRefill = [&](const AutoplayRefill& refill) {
        if (report) {
            lines += AutoplayRefillJson(refill);
            endLine();
        }
        summary.AddRefill(refill);
    };
    player->SetRefill(options.refill, recordRefill);
    // On the rules alone the app still starts and signs in through its scenes, up to the home screen.
    if (options.rules) player->StopAtHome();
    StartApp(engine, "");

    engine::HeadlessRunner runner(engine, kMaxFrame);
    runner.AdvanceUntil([player] { return player->outcome() != AutoplayPlayer::Outcome::Running; }, 1e12);
    AutoplayPlayer::Outcome outcome = player->outcome();
    std::string reason = player->reason();
    int gamesPlayed = player->gamesPlayed();
    if (outcome == AutoplayPlayer::Outcome::AtHome) {
        AutoplayRules rules(engine, share.games, share.seed, options.markDelay, report != nullptr,
                            recordGame);
        rules.NumberFrom(share.firstGame);
        rules.SetRefill(options.refill, recordRefill);
        rules.Play(player->stoppedAt());
        outcome = rules.outcome();
        reason = rules.reason();
        gamesPlayed = rules.gamesPlayed();
    }

    writeLines();
    const bool saved = WriteBack(*memory, disk);
    engine::Log::Flush();
    const int32_t coins = PlayerInfo::Instance ? PlayerInfo::Instance->coins() : 0;
    summary.Finish({share.seed, share.firstGame, gamesPlayed, coins, OutcomeName(outcome)});
    if (report) report->flush();
    if (!saved) {
        message = "can't store the profile in " + config.dataDir;
        return 1;
    }
    if (report && !*report) {
        message = "writing the report failed";
        return 1;
    }
    switch (outcome) {
        case AutoplayPlayer::Outcome::OutOfCoins:
            message = "stopped after " + std::to_string(gamesPlayed) + " games: " + reason;
            return 3;
        case AutoplayPlayer::Outcome::Stuck:
            message =
                "autoplay stuck in game " + std::to_string(share.firstGame + gamesPlayed) + ": " + reason;
            return 1;
        default:
            return 0;
    }
}

}  // namespace Morvane
