#pragma once
// Files that come from outside (settings, bot names, the device id, pictures, scripts) are read only when
// they are regular files and only up to a size cap: a FIFO, a device such as /dev/zero or a huge file
// must neither hang the app nor fill its memory. New files are made without following a symlink.
#include <cstddef>
#include <optional>
#include <string>

namespace engine {

// Why a bounded read gave nothing.
struct FileReadError {
    bool missing = false;  // there is no such file (the caller may go on from its defaults)
    std::string why;       // for the log: "not a regular file", "larger than 1048576 bytes", ...
};

// The whole content of the regular file at `path`, at most `maxBytes`; nullopt and `error` otherwise.
// Never blocks on a FIFO or device (it is opened non-blocking and refused).
std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes,
                                           FileReadError* error = nullptr);

// Creates `path` for writing, 0600 unless `mode` says otherwise, failing (-1, errno set) when anything is
// there already, a symlink included. Returns the descriptor, opened close-on-exec.
int CreateNewFile(const std::string& path, unsigned mode = 0600);

// Writes all of `bytes` to `fd`, through short writes and interruptions; false on an error.
bool WriteAll(int fd, const std::string& bytes);

// Puts `bytes` in the file at `path` (0600) by writing a new file beside it and renaming it over, so a
// crash never leaves half a file behind. The temporary is made fresh (a leftover one, or a symlink planted
// there, is removed, never written through). False when it can't be written; the old file stays then.
bool ReplaceFile(const std::string& path, const std::string& bytes);

}  // namespace engine
