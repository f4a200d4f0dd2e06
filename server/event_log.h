#pragma once
// The server's logs: one JSON line per event on the event log, and one JSON line per finished room on the
// audit trail.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "log_limiter.h"

namespace Morvane::server {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3, Off = 4 };
// Null-safe: an unknown name gives false.
bool ParseLogLevel(const std::string& name, LogLevel& level);

class EventLog {
public:
    // Lines go to `out` (stderr by default); nothing below `level` is written.
    explicit EventLog(LogLevel level = LogLevel::Info, std::FILE* out = stderr);

    bool Enabled(LogLevel level) const { return level >= level_; }
    // Writes {"ts": ..., "level": ..., "event": ..., fields...}. Fields never carry passwords or tokens.
    void Write(LogLevel level, const char* event, nlohmann::json fields = nlohmann::json::object());
    // The same for lines a client can cause as often as it likes (refused requests, dropped
    // connections): a few of each event a second; the next one written carries "held_back", the
    // number of lines left out before it.
    void WriteLimited(LogLevel level, const char* event, nlohmann::json fields = nlohmann::json::object());

private:
    LogLevel level_;
    std::FILE* out_;
    std::mutex mutex_;
    LogLimiter limiter_;  // guarded by `mutex_`
};

class AuditLog {
public:
    // No file: nothing is written. A line that can't be written is counted and told to `log`.
    explicit AuditLog(const std::string& path = {}, EventLog* log = nullptr);
    ~AuditLog();
    AuditLog(const AuditLog&) = delete;
    AuditLog& operator=(const AuditLog&) = delete;

    bool Open() const { return file_ != nullptr; }
    void Append(const nlohmann::json& record);
    // Records go to `sink` instead of the file from now on (a database table).
    void SendTo(std::function<void(const nlohmann::json& record)> sink) { sink_ = std::move(sink); }
    // Records lost so far (a full or read-only disk, a database that refused them).
    uint64_t Failures() const { return failures_; }
    // From any thread: a record the sink could not keep.
    void Lost(const std::string& room, const std::string& error);

private:
    std::FILE* file_ = nullptr;
    EventLog* log_;
    std::function<void(const nlohmann::json&)> sink_;
    std::atomic<uint64_t> failures_ = 0;
};

// Milliseconds since the epoch, for log and audit times.
int64_t WallMillis();

}  // namespace Morvane::server
