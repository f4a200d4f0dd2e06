/*
 * Builds each message into one line, then offers it to stderr if its level is high enough, to the
 * file if one is open, and to a bounded queue in memory. The settings and outputs are shared
 * globals, so each function that touches them takes the one mutex first. That mutex isn't
 * recursive: code holding it must not log.
 */
#include "platform/core/log.h"

#include <cerrno>
#include <cstring>
#include <deque>

#include "table/protocol.h"

namespace engine {

namespace {
LogLevel g_stderrLevel = LogLevel::Warning;
FILE* g_file = nullptr;
bool g_held = false;
std::deque<std::string> g_captured;
constexpr size_t kMaxCaptured = 10000;

// A negative level turns into a huge size_t, so it also gives "?".
const char* LevelName(LogLevel level) {
    return size_t(level) < Morvane::kAppLogLevelNames.size() ? Morvane::kAppLogLevelNames[size_t(level)]
                                                             : "?";
}
}  // namespace

std::mutex Log::mutex_;

void Log::Write(LogLevel level, std::string_view text) {
    std::lock_guard lock(mutex_);
    std::string line = std::string(LevelName(level)) + ": " + std::string(text);
    // On stderr a line starts as every message of the program does, with "velmora: ".
    if (level >= g_stderrLevel) std::fprintf(stderr, "velmora: %s\n", line.c_str());
    if (g_file) {
        std::fprintf(g_file, "%s\n", line.c_str());
        if (!g_held || level >= LogLevel::Error) std::fflush(g_file);
    }
    g_captured.push_back(std::move(line));
    // The 10001st line pushes out the oldest.
    if (g_captured.size() > kMaxCaptured) g_captured.pop_front();
}

void Log::SetStderrLevel(LogLevel level) {
    std::lock_guard lock(mutex_);
    g_stderrLevel = level;
}

void Log::OpenFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (g_file) std::fclose(g_file);
    // "a" keeps what the file already holds; "e" closes it in programs started by exec.
    g_file = path.empty() ? nullptr : std::fopen(path.c_str(), "ae");
    if (!path.empty() && !g_file)
        std::fprintf(stderr,
                     "velmora: can't open the log file %s (%s); the log goes to standard error only\n",
                     path.c_str(), std::strerror(errno));
}

void Log::HoldFile(bool hold) {
    std::lock_guard lock(mutex_);
    g_held = hold;
    if (!hold && g_file) std::fflush(g_file);
}

void Log::Flush() {
    std::lock_guard lock(mutex_);
    if (g_file) std::fflush(g_file);
}

std::vector<std::string> Log::TakeCaptured() {
    std::lock_guard lock(mutex_);
    // Moving leaves hollow strings behind, so the clear must follow under the same lock.
    std::vector<std::string> out(g_captured.begin(), g_captured.end());
    g_captured.clear();
    return out;
}

std::vector<std::string> Log::Captured() {
    std::lock_guard lock(mutex_);
    return {g_captured.begin(), g_captured.end()};
}

void Log::ClearCaptured() {
    std::lock_guard lock(mutex_);
    g_captured.clear();
}

}  // namespace engine
