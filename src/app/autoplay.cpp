/*
 * Plays a batch of simulated games and reports the totals. Output files are opened first, then the
 * seed and data folder are settled and the games split into shares. Several shares go to the job
 * runner, otherwise one share is played directly with progress shown; both paths fill the same
 * summary, from which the closing output is made.
 */
#include "app/autoplay.h"

#include <fstream>
#include <iostream>
#include <random>

#include "app/autoplay_games.h"
#include "app/autoplay_jobs.h"
#include "app/autoplay_progress.h"
#include "app/autoplay_summary.h"

namespace Morvane {

namespace {

// Joins two 32-bit draws, as one would fill only half the seed.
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
    // Opened now, so a summary that can't be written stops the run before its games, not after.
    std::ofstream summaryFile;
    if (!options.summaryPath.empty()) {
        summaryFile.open(options.summaryPath, std::ios::out | std::ios::trunc);
        if (!summaryFile) {
            std::cerr << "velmora: can't write the summary " << options.summaryPath << "\n";
            return 1;
        }
    }
    // Tests for presence, not value, so an explicit seed of 0 is kept.
    const uint64_t seed = options.seed ? *options.seed : FreshSeed();
    const std::string dataDir = options.dataDir.empty() ? options.config.dataDir : options.dataDir;
    // Null when no report was asked for.
    std::ostream* lines = report.is_open() ? &report : nullptr;

    AutoplaySummary summary(options.markDelay);
    int code;
    const auto shares = SplitAutoplay(options.games, options.jobs, seed, dataDir);
    if (shares.size() > 1) {
        code = RunAutoplayJobs(options, shares, lines, summary);
    } else {
        // Built from the options rather than taken from `shares`, so this branch also holds if the
        // split returns nothing.
        AutoplayShare whole{options.games, seed, 1, dataDir};
        AutoplayProgress progress(options.games);
        std::string message;
        code = PlayAutoplayShare(
            options, whole, lines, summary, [&](int played) { progress.Update(played); }, message);
        progress.Finish();
        if (!message.empty()) std::cerr << "velmora: " << message << "\n";
    }

    int64_t coins = 0;
    for (const auto& job : summary.jobs()) coins += job.coinsEnd;
    std::cout << "games " << summary.games() << ", wins " << summary.wins() << ", coins " << coins << "\n"
              << summary.Table();
    if (report.is_open()) {
        // Buffered lines may reach the disk only here, so a full disk can first show up on
        // closing. The failure sets the exit code without returning, so the summary file is still
        // written.
        report.close();
        if (!report) {
            std::cerr << "velmora: writing the report " << options.reportPath << " failed\n";
            code = 1;
        }
    }
    if (summaryFile.is_open()) {
        summaryFile << summary.ToJson().dump(2) << '\n';
        summaryFile.close();
        if (!summaryFile) {
            std::cerr << "velmora: can't write the summary " << options.summaryPath << "\n";
            code = 1;
        }
    }
    return code;
}

}  // namespace Morvane
