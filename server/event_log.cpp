/*
 * Turns events and audit records into single JSON lines and flushes each one as it is written.
 * WriteLimited asks the limiter first and then goes through Write. Append hands a record to the
 * sink if one is set, else to the file; a failed file write ends in Lost, which counts it and
 * reports it on the event log.
 */
#include "event_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "table/protocol.h"

namespace Morvane::server {

namespace {

const char* LevelName(LogLevel level) {
    return size_t(level) < kServerLogLevelNames.size() ? kServerLogLevelNames[size_t(level)] : "";
}

std::string Line(const nlohmann::json& record) {
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default one would
    // throw. Line breaks inside strings are escaped, so a record stays on one line.
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace

bool ParseLogLevel(const std::string& name, LogLevel& level) {
    for (LogLevel candidate :
         {LogLevel::Debug, LogLevel::Info, LogLevel::Warn, LogLevel::Error, LogLevel::Off})
        if (name == LevelName(candidate)) {
            level = candidate;
            return true;
        }
    // An unknown name leaves `level` as it was.
    return false;
}

int64_t WallMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

EventLog::EventLog(LogLevel level, std::FILE* out) : level_(level), out_(out) {}

void EventLog::Write(LogLevel level, const char* event, nlohmann::json fields) {
    if (!Enabled(level)) return;
    nlohmann::json record = {{"ts", WallMillis()}, {"level", LevelName(level)}, {"event", event}};
    for (auto& [key, value] : fields.items()) record[key] = std::move(value);
    std::string line = Line(record);
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

void EventLog::WriteLimited(LogLevel level, const char* event, nlohmann::json fields) {
    if (!Enabled(level)) return;
    uint64_t heldBack = 0;
    {
        // Held for the limiter alone and let go before Write, which locks the same mutex and would
        // deadlock otherwise.
        std::lock_guard lock(mutex_);
        if (!limiter_.Allow(event, LogLimiter::Clock::now(), heldBack)) return;
    }
    if (heldBack > 0) fields["held_back"] = heldBack;
    Write(level, event, std::move(fields));
}

AuditLog::AuditLog(const std::string& path, EventLog* log) : log_(log) {
    if (!path.empty()) file_ = std::fopen(path.c_str(), "a");
}

AuditLog::~AuditLog() {
    if (file_) std::fclose(file_);
}

void AuditLog::Append(const nlohmann::json& record) {
    if (sink_) return sink_(record);
    if (!file_) return;
    std::string line = Line(record);
    bool written = std::fwrite(line.data(), 1, line.size(), file_) == line.size();
    // The flush stands first in the condition so that it runs even after a short write; buffered
    // bytes may fail to reach the disk only at this point.
    written = std::fflush(file_) == 0 && written;
    if (written) return;
    // Saved at once, since later library calls may change errno.
    int error = errno;
    std::clearerr(file_);
    Lost(record.value("room", ""), std::strerror(error));
}

void AuditLog::Lost(const std::string& room, const std::string& error) {
    uint64_t lost = ++failures_;
    if (log_)
        log_->Write(LogLevel::Error, "audit_write_failed",
                    {{"error", error}, {"room", room}, {"lost", lost}});
}

}  // namespace Morvane::server
