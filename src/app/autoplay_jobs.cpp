/*
 * Shares a run of games among forked worker processes and puts their results together. Every job
 * folder gets a copy of the profile before the first fork, and each worker plays its share there,
 * leaving a report and a summary as files. The parent learns of a worker's end through a pipe,
 * collects its exit code, and merges the files in share order once the waiting is over. The
 * processes share memory only for the progress counters; results travel through the folders and
 * exit codes.
 */
#include "app/autoplay_jobs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/autoplay_progress.h"
#include "platform/core/log.h"
#include "platform/services/host_device.h"
#include "platform/storage/sqlite_pref_store.h"

namespace Morvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kReportPart = "report.jsonl";
constexpr const char* kSummaryPart = "summary.json";

// What makes a profile: copied into every job's folder, so each starts where the run's profile stands.
std::vector<std::string> ProfileFiles() {
    // SQLite uses a leftover journal to roll back an interrupted write, so the database must not
    // be copied without it.
    const std::string store(engine::SqlitePrefStore::kFileName);
    return {store, store + "-journal", engine::HostDevice::kIdentifierFile, "settings.json"};
}

// Games played so far by each worker: counters on pages the workers share with the parent.
class SharedCounters {
public:
    using Counter = std::atomic<int64_t>;
    // An atomic that needs a lock could keep it in memory private to each process, and would then
    // protect nothing between them.
    static_assert(Counter::is_always_lock_free, "the counters are shared between processes");

    explicit SharedCounters(size_t count) : bytes_(count * sizeof(Counter)) {
        // A shared mapping stays common to both sides of a fork, where ordinary memory would be
        // copied. If it fails, `counters_` stays null and Set and Sum do nothing useful: the run
        // goes on, with progress at 0.
        void* pages = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) return;
        counters_ = static_cast<Counter*>(pages);
        for (size_t i = 0; i < count; ++i) new (&counters_[i]) Counter(0);
    }
    ~SharedCounters() {
        if (counters_) ::munmap(counters_, bytes_);
    }
    SharedCounters(const SharedCounters&) = delete;
    SharedCounters& operator=(const SharedCounters&) = delete;

    // Each worker writes its own slot and the numbers feed only the progress display, so relaxed
    // order is enough.
    void Set(size_t i, int64_t games) {
        if (counters_) counters_[i].store(games, std::memory_order_relaxed);
    }
    int64_t Sum() const {
        int64_t sum = 0;
        for (size_t i = 0; counters_ && i < bytes_ / sizeof(Counter); ++i)
            sum += counters_[i].load(std::memory_order_relaxed);
        return sum;
    }

private:
    size_t bytes_;
    Counter* counters_ = nullptr;
};

// The worker's side: plays its share, leaves its report and summary in its folder and exits.
[[noreturn]] void Work(const AutoplayOptions& options, const AutoplayShare& share, size_t index,
                       SharedCounters& counters) {
    const fs::path dir = share.dataDir;
    engine::Log::OpenFile((dir / "velmora.log").string());
    // Stays 1 when the report can't be opened, as no game is played then.
    int code = 1;
    std::string message;
    std::ofstream report;
    if (!options.reportPath.empty()) report.open(dir / kReportPart, std::ios::out | std::ios::trunc);
    if (!options.reportPath.empty() && !report) {
        message = "can't write the report " + (dir / kReportPart).string();
    } else {
        AutoplaySummary summary(options.markDelay, options.economy);
        code = PlayAutoplayShare(
            options, share, report.is_open() ? &report : nullptr, summary,
            [&](int played) { counters.Set(index, played); }, message);
        report.close();
        // Written even when the share stopped early, so the parent can still count the games that
        // were played.
        std::ofstream out(dir / kSummaryPart, std::ios::out | std::ios::trunc);
        out << summary.ToJson().dump(2) << '\n';
        out.close();
        if (!out) {
            message = "can't write the summary " + (dir / kSummaryPart).string();
            code = 1;
        }
    }
    if (!message.empty()) std::cerr << "velmora: job " << index + 1 << ": " << message << "\n";
    // `_exit` flushes no streams and runs no destructors, so output is finished by hand before it.
    std::cerr.flush();
    engine::Log::OpenFile("");
    // Nothing of the parent's may run here: no exit handlers, no flushing of its buffers.
    ::_exit(code);
}

struct Worker {
    pid_t pid = -1;
    int done = -1;  // the read end of a pipe that only the worker holds open: it ends when the worker does
    // Counts as failed until Wait has collected the real exit code.
    int code = 1;
};

// Passes on 0 and 3 and turns everything else into 1, so the merge has three results to tell
// apart. A worker killed by signal 9, for example, is named on standard error and counts as 1.
int ExitCode(int status, size_t index) {
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        std::cerr << "velmora: job " << index + 1 << " was ended by signal " << WTERMSIG(status) << "\n";
    return 1;
}

// Waits for every worker, showing the games they have played between the ends.
void Wait(std::vector<Worker>& workers, SharedCounters& counters, int64_t total) {
    AutoplayProgress progress(total);
    size_t running = workers.size();
    while (running > 0) {
        // Rebuilt each round from the workers still running; `which` leads from a poll entry back
        // to its worker.
        std::vector<pollfd> ends;
        std::vector<size_t> which;
        for (size_t i = 0; i < workers.size(); ++i)
            if (workers[i].done >= 0) {
                ends.push_back({workers[i].done, POLLIN, 0});
                which.push_back(i);
            }
        // The 250 ms limit keeps the progress moving while no worker ends. An interrupted poll
        // leaves every `revents` at 0, so that round only updates the progress.
        if (::poll(ends.data(), ends.size(), 250) < 0 && errno != EINTR) break;
        for (size_t e = 0; e < ends.size(); ++e) {
            if (!ends[e].revents) continue;
            Worker& w = workers[which[e]];
            char ignored[16];
            // Workers never write to the pipe, so a wake-up normally means end of file, where read
            // returns 0.
            if (::read(w.done, ignored, sizeof ignored) > 0) continue;
            ::close(w.done);
            w.done = -1;
            int status = 0;
            // The pipe can close slightly before the process is gone, so this may block briefly.
            // It also reaps the child.
            while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
            w.code = ExitCode(status, which[e]);
            --running;
        }
        progress.Update(counters.Sum());
    }
    progress.Finish();
}

bool AppendFile(const fs::path& part, std::ostream& to) {
    std::ifstream in(part, std::ios::binary);
    if (!in) return false;
    // Inserting an empty buffer would set the failbit on `to`, making a share without report lines
    // look like a failed write.
    if (in.peek() != std::ifstream::traits_type::eof()) to << in.rdbuf();
    return bool(to);
}

}  // namespace

bool PrepareAutoplayFolder(const std::string& fromDir, const std::string& toDir, std::string& error) {
    const fs::path from(fromDir), to(toDir);
    std::error_code ec;
    fs::create_directories(to, ec);
    // A file the profile doesn't have is skipped, so a new data folder gives an empty job folder
    // and success. After the first error `ec` stays set and the remaining files are passed over.
    for (const std::string& name : ProfileFiles()) {
        if (ec || !fs::exists(from / name, ec)) continue;
        fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) error = "can't prepare the job folder " + to.string() + ": " + ec.message();
    return !ec;
}

std::vector<AutoplayShare> SplitAutoplay(int games, int jobs, uint64_t seed, const std::string& dataDir) {
    // No more jobs than games, so no worker is left without one, and at least one job. For 10
    // games, 3 jobs and seed 100 the shares have 4, 3 and 3 games, start at games 1, 5 and 8, and
    // get seeds 100, 104 and 107. Game 5 thus has seed 104 however the run is split.
    jobs = std::max(1, std::min(jobs, games));
    std::vector<AutoplayShare> shares;
    int first = 1;
    for (int k = 0; k < jobs; ++k) {
        AutoplayShare share;
        share.games = games / jobs + (k < games % jobs ? 1 : 0);
        share.firstGame = first;
        share.seed = seed + uint64_t(first - 1);
        share.dataDir = (fs::path(dataDir) / "jobs" / std::to_string(k + 1)).string();
        first += share.games;
        shares.push_back(std::move(share));
    }
    return shares;
}

int RunAutoplayJobs(const AutoplayOptions& options, const std::vector<AutoplayShare>& shares,
                    std::ostream* report, AutoplaySummary& summary) {
    // Each run starts its jobs afresh from the run's profile, so the same run plays the same games.
    std::error_code ec;
    // Also keeps a summary left by an earlier run from being merged for a worker that wrote none.
    fs::remove_all(fs::path(options.dataDir) / "jobs", ec);
    std::string error;
    for (const AutoplayShare& share : shares)
        if (!PrepareAutoplayFolder(options.dataDir, share.dataDir, error)) {
            std::cerr << "velmora: " << error << "\n";
            return 1;
        }

    // Must exist before the forks, or the workers would not inherit the mapping.
    SharedCounters counters(shares.size());
    int64_t total = 0;
    for (const AutoplayShare& share : shares) total += share.games;
    // Whatever waits in the buffers would otherwise be written once more by every worker.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::vector<Worker> workers(shares.size());
    for (size_t i = 0; i < shares.size(); ++i) {
        // The parent closes the write end right after each fork, before the next one. If it kept
        // it, or a later worker inherited it, the pipe would not end with its worker and Wait
        // would hang on it.
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) break;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            for (size_t j = 0; j < i; ++j) ::close(workers[j].done);
            // Never returns, so the child can't go on to fork workers of its own.
            Work(options, shares[i], i, counters);
        }
        ::close(ends[1]);
        if (pid < 0) {
            ::close(ends[0]);
            break;
        }
        workers[i].pid = pid;
        workers[i].done = ends[0];
    }
    // Starting stops at the first failure, so these are the first workers in order and
    // `started[i]` still belongs to `shares[i]`.
    std::vector<Worker> started;
    for (const Worker& w : workers)
        if (w.pid > 0) started.push_back(w);
    if (started.size() < workers.size())
        std::cerr << "velmora: only " << started.size() << " of " << workers.size() << " jobs could start\n";
    Wait(started, counters, total);

    int code = started.size() < workers.size() ? 1 : 0;
    for (size_t i = 0; i < shares.size(); ++i) {
        const fs::path dir = shares[i].dataDir;
        const int jobCode = i < started.size() ? started[i].code : 1;
        // A failure wins over running out of coins, which wins over 0. The files of a failed job
        // are still merged below.
        if (jobCode == 1)
            code = 1;
        else if (jobCode == 3 && code == 0)
            code = 3;
        std::ifstream in(dir / kSummaryPart);
        // Exceptions are turned off, so a damaged file gives a discarded value instead of a throw.
        auto part = in ? AutoplaySummary::FromJson(nlohmann::json::parse(in, nullptr, false)) : std::nullopt;
        if (part) {
            summary.Merge(*part);
        } else if (i < started.size()) {
            std::cerr << "velmora: job " << i + 1 << " left no summary in " << dir.string() << "\n";
            code = 1;
        }
        // Shares are visited in order, so the joined report follows the game numbers whichever
        // worker finished first.
        if (report && fs::exists(dir / kReportPart, ec)) {
            if (!AppendFile(dir / kReportPart, *report)) {
                std::cerr << "velmora: can't merge the report of job " << i + 1 << "\n";
                code = 1;
            }
            fs::remove(dir / kReportPart, ec);
        }
    }
    return code;
}

}  // namespace Morvane
