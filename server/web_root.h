#pragma once
// The built web game served from a folder the operator gives (--web-root) under /play/, from the same
// origin as the API. A request names a file by a path below /play/ ("" and names ending in '/' mean that
// folder's index.html); the path is percent-decoded, and refused when it holds an encoded slash or
// backslash, a segment that is empty or starts with '.', or leads (through a symlink) outside the folder.
// A file with a ".gz" beside it is sent compressed to a client that accepts gzip. Names carrying a
// content hash (velmora.0123abcd.wasm) are kept by browsers for a year; everything else revalidates
// through its ETag. Files are looked at on every request, so a new build is served without a restart;
// a file is read again only when it changed, and all the answers that send it share one copy.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Morvane::server {

class WebRoot {
public:
    // Files larger than this are not served (a build's largest is a few MiB).
    static constexpr uintmax_t kMaxFileBytes = 64u << 20;
    // Bytes kept in memory across files; beyond it the copies are dropped and read again when asked.
    static constexpr size_t kMaxCachedBytes = 256u << 20;

    struct Request {
        std::string_view path;  // below /play/, as sent (percent-encoded)
        std::string_view acceptEncoding;
        std::string_view ifNoneMatch;
    };

    struct Answer {
        int status = 404;
        std::string contentType = "application/json";
        std::vector<std::pair<std::string, std::string>> headers;  // ETag, Cache-Control, ...
        std::shared_ptr<const std::string> body;                   // the file's bytes, shared; or an error
    };

    // `dir` empty: no game here.
    explicit WebRoot(std::string dir) : dir_(std::move(dir)) {}

    bool Enabled() const { return !dir_.empty(); }
    // Checks that the folder is there; false with `error` set.
    bool Open(std::string& error);
    Answer Serve(const Request& request);

    // The name's segments once decoded, or false for a path that must not be followed.
    static bool DecodePath(std::string_view path, std::vector<std::string>& segments);
    // A name with a content hash, NAME.HASH.EXT (HASH 8 or more lowercase hex digits): its bytes never
    // change under it.
    static bool IsHashedName(std::string_view name);
    // Whether an Accept-Encoding value admits gzip (a q of 0 refuses it).
    static bool AcceptsGzip(std::string_view acceptEncoding);
    // Whether an If-None-Match value names `etag` (or is "*"); weak tags compare as their strong ones.
    static bool Matches(std::string_view ifNoneMatch, std::string_view etag);

private:
    struct File {
        std::filesystem::file_time_type written;
        uintmax_t size = 0;
        std::shared_ptr<const std::string> bytes;
    };

    // The bytes of the regular file at `file` (canonical, inside the root), from the copy kept while it
    // is unchanged; null when it can't be read.
    std::shared_ptr<const std::string> Read(const std::filesystem::path& file, File& seen);
    // The canonical path of `relative` when it is a regular file inside the root.
    bool Locate(const std::filesystem::path& relative, std::filesystem::path& out) const;

    std::string dir_;
    std::filesystem::path root_;  // canonical, once open
    std::map<std::filesystem::path, File> files_;
    size_t cachedBytes_ = 0;
};

}  // namespace Morvane::server
