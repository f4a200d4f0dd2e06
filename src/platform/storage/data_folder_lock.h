#pragma once
// DataFolderLock: one run at a time per data folder. Two runs on one folder would each write back the
// profile they loaded and silently undo the other's games, so a run holds an exclusive lock on
// <folder>/velmora.lock (flock) from start to exit. The kernel drops it when the process ends, however it
// ends, so a killed run never leaves a stale lock behind.
#include <string>
#include <string_view>

namespace engine {

class DataFolderLock {
public:
    static constexpr std::string_view kFileName = "velmora.lock";

    // Takes the lock without waiting. held() tells whether it was had; when not, busy() tells whether
    // another process holds it (as opposed to the lock file not being usable at all, see error()).
    explicit DataFolderLock(const std::string& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    bool held() const { return fd_ >= 0; }
    bool busy() const { return busy_; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    bool busy_ = false;
    std::string error_;
};

}  // namespace engine
