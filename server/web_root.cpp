/*
 * Turns a request path into a cached, conditional HTTP answer. Serve decodes the path into
 * segments, resolves them under root_, takes the bytes from memory or disk, and builds the caching
 * headers from the file's size and write time. Open has to succeed first, because it sets the
 * canonical root that every lookup is checked against. The copies in files_ and their running
 * total change during Serve without a lock, so calls on one object must not overlap.
 */
#include "web_root.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>

namespace Morvane::server {

namespace fs = std::filesystem;

namespace {

// Only a hashed name gets the year-long value. "no-cache" still lets a browser store the file, but
// it has to ask again each time, which the ETag can answer with a 304.
constexpr const char* kLongLived = "public, max-age=31536000, immutable";
constexpr const char* kRevalidate = "no-cache";

// The match is exact, dot and letter case included, so ".PNG" falls through to the generic type.
const char* ContentType(const std::string& extension) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".webmanifest", "application/manifest+json"},
        {".json", "application/json"},
        {".css", "text/css; charset=utf-8"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const auto& [ext, type] : kTypes)
        if (extension == ext) return type;
    return "application/octet-stream";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The message is pasted into the JSON unescaped, so it must hold no quotes, backslashes or control
// characters. The content type stays at Answer's JSON default.
WebRoot::Answer Error(int status, const char* message) {
    WebRoot::Answer answer;
    answer.status = status;
    answer.body = std::make_shared<const std::string>(std::string(R"({"error":")") + message + "\"}");
    return answer;
}

}  // namespace

bool WebRoot::Open(std::string& error) {
    std::error_code ec;
    // Resolving symlinks here lets Locate compare the root with resolved file paths component by
    // component.
    root_ = fs::canonical(dir_, ec);
    if (ec || !fs::is_directory(root_, ec)) {
        error = "the web root " + dir_ + " is not a folder";
        return false;
    }
    return true;
}

// Decodes in one pass: "a/b%20c" gives "a" and "b c". On false, segments may hold a partial
// result.
bool WebRoot::DecodePath(std::string_view path, std::vector<std::string>& segments) {
    // Starting with one empty segment keeps back() valid and lets an empty path become
    // "index.html".
    segments.assign(1, std::string());
    for (size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '/') {
            segments.emplace_back();
            continue;
        }
        if (c == '%') {
            // Both digits must be present, so "%4" at the end fails. The second is read only after
            // the first passed, which keeps the index in range. "%41" gives 4 * 16 + 1 = 65, 'A'.
            int high = i + 2 < path.size() ? HexDigit(path[i + 1]) : -1;
            int low = high >= 0 ? HexDigit(path[i + 2]) : -1;
            if (low < 0) return false;
            c = char(high * 16 + low);
            i += 2;
            // An encoded separator would name a folder the path doesn't show.
            if (c == '/') return false;
        }
        // This runs after decoding, so "%5c" and "%00" are refused just like the raw characters.
        if (c == '\\' || (unsigned char)c < 0x20 || c == 0x7f) return false;
        segments.back().push_back(c);
    }
    // A trailing '/' names the folder's index; any other empty segment, and dot files and ".." with
    // them, is refused.
    if (segments.back().empty()) segments.back() = "index.html";
    return std::none_of(segments.begin(), segments.end(),
                        [](const std::string& s) { return s.empty() || s.front() == '.'; });
}

// In "velmora.0123abcd.wasm" the dots are at 7 and 16, so the hash is the 8 characters from 8.
// Testing last against 0 keeps last - 1 from wrapping.
bool WebRoot::IsHashedName(std::string_view name) {
    size_t last = name.rfind('.');
    if (last == std::string_view::npos || last == 0) return false;
    size_t before = name.rfind('.', last - 1);
    if (before == std::string_view::npos || before == 0) return false;
    std::string_view hash = name.substr(before + 1, last - before - 1);
    return hash.size() >= 8 && std::all_of(hash.begin(), hash.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The first item that covers gzip decides: "gzip;q=0, *" is refused without looking at "*". An
// empty value admits nothing.
bool WebRoot::AcceptsGzip(std::string_view acceptEncoding) {
    while (!acceptEncoding.empty()) {
        size_t comma = acceptEncoding.find(',');
        std::string_view item = acceptEncoding.substr(0, comma);
        // The item is cut off before any test, so the loop advances even when the item is skipped.
        acceptEncoding.remove_prefix(comma == std::string_view::npos ? acceptEncoding.size() : comma + 1);
        size_t semicolon = item.find(';');
        std::string_view coding = Trim(item.substr(0, semicolon));
        std::string lower(coding);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (lower != "gzip" && lower != "x-gzip" && lower != "*") continue;
        if (semicolon == std::string_view::npos) return true;
        // "q=0", "q=0.0", "q=0.000": refused; any other weight admits it.
        std::string_view param = Trim(item.substr(semicolon + 1));
        if (param.size() < 2 || std::tolower((unsigned char)param[0]) != 'q' || param[1] != '=') return true;
        std::string_view q = Trim(param.substr(2));
        // "0.5" contains a character other than '0' and '.', so it admits gzip; "0.000" doesn't.
        return q.empty() || q.find_first_not_of("0.") != std::string_view::npos;
    }
    return false;
}

// `etag` is compared with its quotes. Splitting at commas works because the tags Serve builds
// contain none.
bool WebRoot::Matches(std::string_view ifNoneMatch, std::string_view etag) {
    while (!ifNoneMatch.empty()) {
        size_t comma = ifNoneMatch.find(',');
        std::string_view tag = Trim(ifNoneMatch.substr(0, comma));
        ifNoneMatch.remove_prefix(comma == std::string_view::npos ? ifNoneMatch.size() : comma + 1);
        if (tag == "*") return true;
        if (tag.starts_with("W/")) tag.remove_prefix(2);
        if (tag == etag) return true;
    }
    return false;
}

bool WebRoot::Locate(const fs::path& relative, fs::path& out) const {
    std::error_code ec;
    fs::path file = fs::canonical(root_ / relative, ec);
    if (ec || !fs::is_regular_file(file, ec)) return false;
    // A symlink may point anywhere: what it resolves to must still be inside the root.
    auto [rootEnd, fileAt] = std::mismatch(root_.begin(), root_.end(), file.begin(), file.end());
    // Comparing whole components keeps a root /srv/web from matching /srv/web2/a.js, which a plain
    // string prefix would accept.
    if (rootEnd != root_.end() || fileAt == file.end()) return false;
    out = std::move(file);
    return true;
}

std::shared_ptr<const std::string> WebRoot::Read(const fs::path& file, File& seen) {
    std::error_code ec;
    // Size and time are taken before the bytes. If the file is rewritten in between, the next
    // request sees a different stamp and reads again.
    seen.size = fs::file_size(file, ec);
    if (!ec) seen.written = fs::last_write_time(file, ec);
    if (ec || seen.size > kMaxFileBytes) return nullptr;
    auto it = files_.find(file);
    if (it != files_.end() && it->second.size == seen.size && it->second.written == seen.written)
        return it->second.bytes;
    std::ifstream in(file, std::ios::binary);
    std::string bytes(seen.size, '\0');
    // A file that shrank since its size was taken fails here and is not cached.
    if (!in.read(bytes.data(), std::streamsize(bytes.size()))) return nullptr;
    // The outdated copy leaves the total before the limit is checked, so a replaced file isn't
    // counted twice.
    if (it != files_.end()) {
        cachedBytes_ -= it->second.bytes->size();
        files_.erase(it);
    }
    // Everything is dropped at once, with no eviction order. Answers still holding a copy keep it
    // alive through their shared_ptr.
    if (cachedBytes_ + bytes.size() > kMaxCachedBytes) {
        files_.clear();
        cachedBytes_ = 0;
    }
    seen.bytes = std::make_shared<const std::string>(std::move(bytes));
    cachedBytes_ += seen.bytes->size();
    files_[file] = seen;
    return seen.bytes;
}

WebRoot::Answer WebRoot::Serve(const Request& request) {
    std::vector<std::string> segments;
    if (!DecodePath(request.path, segments)) return Error(400, "Bad path");
    fs::path relative;
    // Appending a segment with a leading '/' would replace the path so far; DecodePath lets no
    // slash into a segment.
    for (const std::string& segment : segments) relative /= segment;
    fs::path file;
    if (!Locate(relative, file)) return Error(404, "Not found");

    // The compressed copy made at build time, when the client takes it.
    fs::path gzipped;
    // The compressed copy passes the same containment check. It is only looked for once the plain
    // file was found, so a lone ".gz" gives 404.
    bool hasGzip = Locate(relative.string() + ".gz", gzipped);
    bool gzip = hasGzip && AcceptsGzip(request.acceptEncoding);
    File seen;
    std::shared_ptr<const std::string> bytes = Read(gzip ? gzipped : file, seen);
    if (!bytes) return Error(404, "Not found");

    Answer answer;
    answer.contentType = ContentType(relative.extension().string());
    long long written =
        std::chrono::duration_cast<std::chrono::nanoseconds>(seen.written.time_since_epoch()).count();
    char etag[64];
    // The tag describes the variant being sent: a 255-byte file starts with "ff-", and the "-gz"
    // suffix keeps the two encodings apart.
    std::snprintf(etag, sizeof etag, "\"%llx-%llx%s\"", (unsigned long long)seen.size,
                  (unsigned long long)written, gzip ? "-gz" : "");
    answer.headers = {{"ETag", etag},
                      {"Cache-Control", IsHashedName(segments.back()) ? kLongLived : kRevalidate}};
    // Sent with the plain variant too, or a shared cache could hand one encoding to a client that
    // needs the other.
    if (hasGzip) answer.headers.emplace_back("Vary", "Accept-Encoding");
    if (gzip) answer.headers.emplace_back("Content-Encoding", "gzip");
    if (Matches(request.ifNoneMatch, etag)) {
        answer.status = 304;
        return answer;
    }
    answer.status = 200;
    answer.body = std::move(bytes);
    return answer;
}

}  // namespace Morvane::server
