/*
 * Prints games done, speed and time left at set intervals, judging both figures from the average
 * since construction; Finish must follow the last Update to end a terminal's line.
 */
#include "app/autoplay_progress.h"

#include <unistd.h>

#include <string>
#include <utility>

namespace Morvane {

namespace {

constexpr std::chrono::seconds kQuietFor{3};
constexpr std::chrono::milliseconds kTerminalEvery{500};
constexpr std::chrono::seconds kFileEvery{10};

// Rounds to whole seconds before choosing the units: 59.6 becomes 1 min 0 s, and 3725 becomes 1 h
// 2 min.
std::string Duration(double seconds) {
    const long long s = (long long)(seconds + 0.5);
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
}

}  // namespace

AutoplayProgress::AutoplayProgress(int64_t total, std::FILE* out, std::function<Clock::time_point()> now)
    : total_(total),
      out_(out),
      now_(std::move(now)),
      terminal_(::isatty(::fileno(out)) == 1),
      start_(now_()),
      next_(start_ + kQuietFor) {}

void AutoplayProgress::Update(int64_t done) {
    const Clock::time_point now = now_();
    if (now < next_) return;
    next_ = now + (terminal_ ? std::chrono::duration_cast<Clock::duration>(kTerminalEvery)
                             : std::chrono::duration_cast<Clock::duration>(kFileEvery));
    // At least 3 s here, since next_ starts at start_ + kQuietFor, so the rate never divides by 0.
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double rate = done / elapsed;
    // 200 of 1000 games in 4 s make 50 games/s and 16 s left.
    const std::string left = rate > 0 ? Duration(double(total_ - done) / rate) : std::string("?");
    std::fprintf(out_, "%svelmora: %lld of %lld games, %.0f games/s, %s left%s", terminal_ ? "\r" : "",
                 (long long)done, (long long)total_, rate, left.c_str(), terminal_ ? "\033[K" : "\n");
    std::fflush(out_);
    shown_ = true;
}

void AutoplayProgress::Finish() {
    if (shown_ && terminal_) std::fputc('\n', out_);
    shown_ = false;
}

}  // namespace Morvane
