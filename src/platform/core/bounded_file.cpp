/*
 * Reads and replaces whole files through POSIX descriptors, reporting failure by return value.
 * ReadRegularFile opens first and then examines the descriptor, so the type and size it checks
 * belong to the file it reads. ReplaceFile builds on CreateNewFile and WriteAll, then renames the
 * result into place.
 */
#include "platform/core/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace engine {

namespace {

std::nullopt_t Fail(FileReadError* error, std::string why, bool missing = false) {
    if (error) *error = FileReadError{missing, std::move(why)};
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, size_t maxBytes, FileReadError* error) {
    // Non-blocking, so opening a FIFO with no writer returns at once instead of waiting for one.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return Fail(error, std::strerror(errno), errno == ENOENT);
    struct stat info {};
    std::optional<std::string> result;
    // The refusals below leave `result` empty and fall through to the one close.
    if (::fstat(fd, &info) != 0) {
        Fail(error, std::strerror(errno));
    } else if (!S_ISREG(info.st_mode)) {
        Fail(error, S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a regular file");
    } else if (info.st_size < 0 || size_t(info.st_size) > maxBytes) {
        Fail(error, "larger than " + std::to_string(maxBytes) + " bytes");
    } else {
        // Read to the cap and one byte beyond, in case the file grew since it was measured.
        std::string text(size_t(info.st_size), '\0');
        size_t got = 0;
        bool failed = false;
        for (;;) {
            // A read into no room would return 0 and pass for the end of the file, so there is
            // always space left. With a cap of 10000, a full 10000-byte file gets room for one
            // byte more; if that byte arrives, the file is refused.
            if (got == text.size()) text.resize(std::min(maxBytes + 1, text.size() + 4096));
            ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                Fail(error, std::strerror(errno));
                failed = true;
                break;
            }
            if (n == 0) break;
            got += size_t(n);
            if (got > maxBytes) {
                Fail(error, "larger than " + std::to_string(maxBytes) + " bytes");
                failed = true;
                break;
            }
        }
        if (!failed) {
            // Cuts off the unused zero bytes added for the last read.
            text.resize(got);
            result = std::move(text);
        }
    }
    ::close(fd);
    return result;
}

int CreateNewFile(const std::string& path, unsigned mode) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure, or the loop might never end.
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool ReplaceFile(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".tmp";
    int fd = CreateNewFile(temporary);
    // One retry only, after removing what was in the way.
    if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) fd = CreateNewFile(temporary);
    if (fd < 0) return false;
    // Synced before the rename, so the name never moves to content not yet on disk.
    bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // Close comes first in the expression, so it runs even after a failed write.
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace engine
