/*
 * Runs a batch of simulated games and reports on it. RunAutoplay opens the output files first,
 * fixes one seed, then plays either a single player or, for a sweep, one player per mark delay,
 * each through PlayRun, which picks between this process and forked workers. Games add to an
 * AutoplaySummary as they are played, while report lines go straight to the shared stream. The
 * totals, the table and the summary file come last, and a failed write there turns the exit code
 * into 1.
 */
#include "app/autoplay.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

#include "app/autoplay_games.h"
#include "app/autoplay_jobs.h"
#include "app/autoplay_progress.h"
#include "app/autoplay_summary.h"

namespace Morvane {

namespace {

uint64_t FreshSeed() {
    // One draw gives 32 bits, so two are joined to fill the 64-bit seed.
    std::random_device device;
    return (uint64_t(device()) << 32) | device();
}

// The games of one player on the profile in `dataDir`: in this process, or shared among workers.
int PlayRun(const AutoplayOptions& options, uint64_t seed, const std::string& dataDir, std::ostream* lines,
            AutoplaySummary& summary) {
    // There is at least one share, so a size of 1 means playing here. That share's own folder is
    // then passed over: the games run on the profile in `dataDir` itself and move it forward,
    // while workers play on copies and leave it as it was.
    const auto shares = SplitAutoplay(options.games, options.jobs, seed, dataDir);
    if (shares.size() > 1) return RunAutoplayJobs(options, shares, lines, summary);
    AutoplayShare whole{options.games, seed, 1, dataDir};
    AutoplayProgress progress(options.games);
    std::string message;
    const int code = PlayAutoplayShare(
        options, whole, lines, summary, [&](int played) { progress.Update(played); }, message);
    progress.Finish();
    if (!message.empty()) std::cerr << "velmora: " << message << "\n";
    return code;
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
    // Settled once, so that every sweep point and worker counts from the same number.
    const uint64_t seed = options.seed ? *options.seed : FreshSeed();
    const std::string dataDir = options.dataDir.empty() ? options.config.dataDir : options.dataDir;
    std::ostream* lines = report.is_open() ? &report : nullptr;

    AutoplaySummary summary(options.markDelay, options.economy);
    int code = 0;
    if (options.sweep.empty()) {
        code = PlayRun(options, seed, dataDir, lines, summary);
    } else {
        // Each delay is a player of its own, from a copy of the same profile and the same seed.
        summary.SweepOver(options.sweepText);
        for (size_t k = 0; k < options.sweep.size(); ++k) {
            AutoplayOptions point = options;
            point.sweep.clear();
            point.markDelay = options.sweep[k];
            point.dataDir = (std::filesystem::path(dataDir) / "sweep" / std::to_string(k + 1)).string();
            // The report writer drops a line's closing brace before adding this, so the text has
            // to bring its own.
            point.lineEnd = ",\"mark_delay\":" + nlohmann::json(point.markDelay).dump() + "}";
            std::string error;
            if (!PrepareAutoplayFolder(dataDir, point.dataDir, error)) {
                std::cerr << "velmora: " << error << "\n";
                code = 1;
                break;
            }
            AutoplaySummary pointSummary(point.markDelay, true);
            const int pointCode = PlayRun(point, seed, point.dataDir, lines, pointSummary);
            summary.AddSweepPoint(pointSummary);
            // The worst end wins: a failure over a player gone broke over a done run.
            if (pointCode == 1 || code == 1)
                code = 1;
            else
                code = std::max(code, pointCode);
        }
    }

    int64_t coins = 0;
    // Jobs play on separate copies of the profile, so this adds up several closing balances, not
    // one player's.
    for (const auto& job : summary.jobs()) coins += job.coinsEnd;
    std::cout << "games " << summary.games() << ", wins " << summary.wins() << ", coins " << coins << "\n"
              << summary.Table();
    if (report.is_open()) {
        // Buffered lines may reach the disk only on closing, so the stream is checked after it.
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
