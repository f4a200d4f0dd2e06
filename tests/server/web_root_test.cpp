// The web game served under /play/: which paths are followed, types, compression, the cache policy and
// revalidation, on the folder alone and through a real server on loopback.
#include "web_root.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "server_fixture.h"

namespace Morvane::server {
namespace {

namespace fs = std::filesystem;
using testing::HttpCallWithHeaders;

// Paths are relative to the folder. An empty path and a trailing slash lead to index.html, and
// escapes are decoded before the names are judged, so "%2e%2e" is refused like "..". An encoded
// slash or backslash is refused even in a harmless name such as "icons%2fx.png". Names with a
// leading dot, empty segments, a zero byte and broken escapes are refused as well.
TEST(WebRootPaths, OnlyPlainNamesInsideTheFolderAreFollowed) {
    struct Case {
        const char* path;
        bool followed;
        std::vector<std::string> segments;
    } cases[] = {
        {"", true, {"index.html"}},
        {"velmora.wasm", true, {"velmora.wasm"}},
        {"icons/icon-192.png", true, {"icons", "icon-192.png"}},
        {"icons/", true, {"icons", "index.html"}},
        {"a%20b.txt", true, {"a b.txt"}},
        {"..", false, {}},
        {"../secret", false, {}},
        {"icons/../../secret", false, {}},
        {"%2e%2e/secret", false, {}},
        {"icons%2F..%2F..%2Fsecret", false, {}},
        {"icons%2fx.png", false, {}},
        {"icons%5c..%5csecret", false, {}},
        {"icons\\x.png", false, {}},
        {".hidden", false, {}},
        {"icons//x.png", false, {}},
        {"/etc/passwd", false, {}},
        {"x%00.png", false, {}},
        {"x%2", false, {}},
        {"x%zz", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> segments;
        EXPECT_EQ(WebRoot::DecodePath(c.path, segments), c.followed) << c.path;
        // The segments are compared only for accepted paths; what a refused one leaves in the
        // vector is not laid down.
        if (c.followed) {
            EXPECT_EQ(segments, c.segments) << c.path;
        }
    }
}

// A hashed name gets the year-long immutable cache policy, so a false match would keep an old file
// in browsers. The hash must stand between a stem and an extension: 8 and 16 lower-case hex digits
// pass, while seven digits, capitals, a "g" or a missing stem do not.
TEST(WebRootPaths, HashedNamesAreTheLongLivedOnes) {
    for (const char* name : {"velmora.0123abcd.wasm", "velmora.0123456789abcdef.js", "a.b.deadbeef.data"})
        EXPECT_TRUE(WebRoot::IsHashedName(name)) << name;
    for (const char* name : {"index.html", "velmora.wasm", "sw.js", "velmora.0123abc.js",
                             "velmora.0123ABCD.js", "velmora.0123abcg.js", ".0123abcd.js", "0123abcd.js"})
        EXPECT_FALSE(WebRoot::IsHashedName(name)) << name;
}

// The coding's name counts in either case and as a whole word, so "gzipped" is no match, and "*"
// includes it. Any weight above zero accepts, even 0.001, while 0 and 0.000 refuse. An empty value
// stands for no header and gets the plain file.
TEST(WebRootHeaders, GzipIsTakenUnlessRefused) {
    for (const char* value :
         {"gzip", "gzip, deflate, br", "br;q=1.0, GZIP;q=0.5", "*", "x-gzip", "gzip;q=0.001"})
        EXPECT_TRUE(WebRoot::AcceptsGzip(value)) << value;
    for (const char* value : {"", "identity", "br, deflate", "gzip;q=0", "gzip; q=0.000", "gzipped"})
        EXPECT_FALSE(WebRoot::AcceptsGzip(value)) << value;
}

// The comparison is weak, so a W/ prefix does not matter, and one match in a list is enough. The
// quotes are part of the tag: a bare a-1 fails, and so does "a-1-gz", because tags are compared
// whole.
TEST(WebRootHeaders, IfNoneMatchNamesTheTag) {
    EXPECT_TRUE(WebRoot::Matches("\"a-1\"", "\"a-1\""));
    EXPECT_TRUE(WebRoot::Matches("\"x\", W/\"a-1\"", "\"a-1\""));
    EXPECT_TRUE(WebRoot::Matches("*", "\"a-1\""));
    EXPECT_FALSE(WebRoot::Matches("", "\"a-1\""));
    EXPECT_FALSE(WebRoot::Matches("\"a-1-gz\"", "\"a-1\""));
    EXPECT_FALSE(WebRoot::Matches("a-1", "\"a-1\""));
}

// Lays out a small web folder, base/play, with secret.txt beside it in base, so that any escape
// from the folder has something to find.
class WebRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's files.
        base = fs::temp_directory_path() / ("velmora-web-root-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        dir = base / "play";
        fs::create_directories(dir / "icons");
        Write("index.html", "<!doctype html>");
        Write("velmora.0123abcd.wasm", "WASM");
        // Not real gzip data: the differing bytes tell a test which of the two files was served.
        Write("velmora.0123abcd.wasm.gz", "GZ");
        Write("icons/icon-192.png", "PNG");
        Write("manifest.webmanifest", "{}");
        std::ofstream(base / "secret.txt") << "secret";
    }
    void TearDown() override { fs::remove_all(base); }

    void Write(const std::string& name, const std::string& bytes) { std::ofstream(dir / name) << bytes; }

    // Names are compared exactly, case included, and a missing header reads the same as an empty
    // one.
    static std::string Header(const WebRoot::Answer& answer, const std::string& name) {
        for (const auto& [key, value] : answer.headers)
            if (key == name) return value;
        return {};
    }

    // A failed Open is recorded but does not stop the test, since a fatal assertion cannot be used
    // in a function that returns a value.
    WebRoot Open() {
        WebRoot web(dir.string());
        std::string error;
        EXPECT_TRUE(web.Open(error)) << error;
        return web;
    }

    fs::path base, dir;
};

// Only the hashed name may be kept without asking: 31536000 seconds are 365 days of 86400. The
// others get no-cache, which lets a browser store them but makes it revalidate before each use.
TEST_F(WebRootTest, FilesComeWithTheirTypeAndCachePolicy) {
    WebRoot web = Open();
    struct Case {
        const char* path;
        const char* type;
        const char* cache;
        const char* body;
    } cases[] = {
        {"", "text/html; charset=utf-8", "no-cache", "<!doctype html>"},
        {"velmora.0123abcd.wasm", "application/wasm", "public, max-age=31536000, immutable", "WASM"},
        {"icons/icon-192.png", "image/png", "no-cache", "PNG"},
        {"manifest.webmanifest", "application/manifest+json", "no-cache", "{}"},
    };
    for (const Case& c : cases) {
        // The request's fields are the path, the Accept-Encoding value and the If-None-Match
        // value, in that order.
        WebRoot::Answer answer = web.Serve({c.path, "", ""});
        ASSERT_EQ(answer.status, 200) << c.path;
        EXPECT_EQ(answer.contentType, c.type) << c.path;
        EXPECT_EQ(Header(answer, "Cache-Control"), c.cache) << c.path;
        // Fatal, because the next line dereferences the body.
        ASSERT_TRUE(answer.body);
        EXPECT_EQ(*answer.body, c.body) << c.path;
        // The wasm file has a .gz beside it, yet a client that did not ask for gzip must get the
        // plain bytes with no encoding named.
        EXPECT_EQ(Header(answer, "Content-Encoding"), "") << c.path;
    }
}

TEST_F(WebRootTest, TheCompressedCopyGoesToClientsThatTakeGzip) {
    WebRoot web = Open();
    WebRoot::Answer gzip = web.Serve({"velmora.0123abcd.wasm", "gzip, deflate", ""});
    ASSERT_EQ(gzip.status, 200);
    EXPECT_EQ(*gzip.body, "GZ");
    // The type stays that of the file asked for; only Content-Encoding tells that the bytes are
    // compressed.
    EXPECT_EQ(gzip.contentType, "application/wasm");
    EXPECT_EQ(Header(gzip, "Content-Encoding"), "gzip");
    EXPECT_EQ(Header(gzip, "Vary"), "Accept-Encoding");

    WebRoot::Answer plain = web.Serve({"velmora.0123abcd.wasm", "br", ""});
    EXPECT_EQ(*plain.body, "WASM");
    // The plain answer carries Vary too; otherwise a shared cache could hand it to any client
    // without regard to Accept-Encoding.
    EXPECT_EQ(Header(plain, "Vary"), "Accept-Encoding");
    // Each form has its own tag, so a cache never revalidates one with the other.
    EXPECT_NE(Header(gzip, "ETag"), Header(plain, "ETag"));
}

TEST_F(WebRootTest, AKnownTagIsAnsweredNotModifiedAndAChangedFileIsReadAgain) {
    WebRoot web = Open();
    WebRoot::Answer first = web.Serve({"index.html", "", ""});
    std::string etag = Header(first, "ETag");
    ASSERT_FALSE(etag.empty());
    WebRoot::Answer again = web.Serve({"index.html", "", etag});
    EXPECT_EQ(again.status, 304);
    // A 304 has no body at all, a null one rather than an empty one, but repeats the tag.
    EXPECT_FALSE(again.body);
    EXPECT_EQ(Header(again, "ETag"), etag);

    // The file changes under a WebRoot that is already open and has served it, so an answer kept
    // from before must not be used again.
    Write("index.html", "<!doctype html><p>new build");
    WebRoot::Answer changed = web.Serve({"index.html", "", etag});
    ASSERT_EQ(changed.status, 200);
    EXPECT_EQ(*changed.body, "<!doctype html><p>new build");
    EXPECT_NE(Header(changed, "ETag"), etag);
}

TEST_F(WebRootTest, NothingOutsideTheFolderIsServed) {
    // Two links lead out, one to a file and one to a whole folder, and the third stays inside. The
    // names are plain, so the check on path text alone would let them through.
    fs::create_symlink(base / "secret.txt", dir / "out.txt");
    fs::create_symlink(base, dir / "up");
    fs::create_symlink(dir / "icons" / "icon-192.png", dir / "icon.png");
    WebRoot web = Open();
    // The last two do not try to leave: "icons" is a folder asked for without its slash, and
    // missing.js does not exist.
    for (const char* path : {"out.txt", "up/secret.txt", "../secret.txt", "%2e%2e/secret.txt",
                             "icons%2f..%2f..%2fsecret.txt", "icons", "missing.js"}) {
        WebRoot::Answer answer = web.Serve({path, "", ""});
        EXPECT_TRUE(answer.status == 400 || answer.status == 404) << path << ": " << answer.status;
        ASSERT_TRUE(answer.body);
        // Some of these paths contain the word themselves, so an error text that repeats the path
        // would fail here just as the file's content would.
        EXPECT_EQ(answer.body->find("secret"), std::string::npos) << path;
    }
    // A link that stays inside is followed.
    EXPECT_EQ(web.Serve({"icon.png", "", ""}).status, 200);
}

TEST_F(WebRootTest, AMissingFolderDoesNotOpen) {
    WebRoot web((base / "nowhere").string());
    std::string error;
    EXPECT_FALSE(web.Open(error));
    // The error has to name the folder, so that a mistyped setting can be found.
    EXPECT_NE(error.find("nowhere"), std::string::npos);
}

// Through the server: the same origin as the API.
class WebRootServerTest : public testing::ServerFixture {
protected:
    // Only writes the files; each test sets config.webRoot, or leaves it, before it starts the
    // server.
    void SetUp() override {
        dir = loopback.dir / "play";
        fs::create_directories(dir);
        std::ofstream(dir / "index.html") << "<!doctype html>";
        std::ofstream(dir / "velmora.0123abcd.js") << "var Module;";
        std::ofstream(dir / "velmora.0123abcd.js.gz") << "GZJS";
    }
    fs::path dir;
};

TEST_F(WebRootServerTest, ThePlayFolderIsServedBesideTheApi) {
    config.webRoot = dir.string();
    StartServer();
    auto index = HttpCallWithHeaders(port, "GET", "/play/");
    EXPECT_EQ(index.status, 200);
    EXPECT_EQ(index.body, "<!doctype html>");
    EXPECT_EQ(index.headers["content-type"], "text/html; charset=utf-8");
    EXPECT_EQ(index.headers["cache-control"], "no-cache");

    // Without the final slash a browser would resolve a relative "x.js" to /x.js instead of
    // /play/x.js, hence the redirect.
    auto moved = HttpCallWithHeaders(port, "GET", "/play");
    EXPECT_EQ(moved.status, 301);
    EXPECT_EQ(moved.headers["location"], "/play/");

    // The query plays no part in finding the file or in its cache policy.
    auto js =
        HttpCallWithHeaders(port, "GET", "/play/velmora.0123abcd.js?v=1", {{"Accept-Encoding", "gzip"}});
    EXPECT_EQ(js.status, 200);
    EXPECT_EQ(js.body, "GZJS");
    EXPECT_EQ(js.headers["content-encoding"], "gzip");
    EXPECT_EQ(js.headers["content-type"], "text/javascript; charset=utf-8");
    EXPECT_EQ(js.headers["cache-control"], "public, max-age=31536000, immutable");

    auto head = HttpCallWithHeaders(port, "HEAD", "/play/velmora.0123abcd.js");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    // The length a GET would have: "var Module;" is 11 bytes, the plain file, as this request
    // names no encoding.
    EXPECT_EQ(head.headers["content-length"], "11");

    auto revalidated = HttpCallWithHeaders(port, "GET", "/play/", {{"If-None-Match", index.headers["etag"]}});
    EXPECT_EQ(revalidated.status, 304);
    EXPECT_EQ(revalidated.body, "");
    EXPECT_EQ(revalidated.headers["etag"], index.headers["etag"]);

    // The client sends the target as given, without folding ".." away first as a browser does, so
    // both forms reach the server.
    EXPECT_EQ(HttpCallWithHeaders(port, "GET", "/play/..%2f..%2faccounts.sqlite3").status, 400);
    EXPECT_EQ(HttpCallWithHeaders(port, "GET", "/play/../accounts.sqlite3").status, 400);
    EXPECT_EQ(HttpCallWithHeaders(port, "POST", "/play/").status, 405);
    // The API is still there, on the same port.
    EXPECT_EQ(HttpCallWithHeaders(port, "GET", "/healthz").status, 200);
}

TEST_F(WebRootServerTest, WithoutAWebRootThereIsNoPlayFolder) {
    StartServer();
    // The folder and its files exist on disk here; only the setting is missing. A call that got no
    // answer would give 0, so 404 also shows that the server is running.
    EXPECT_EQ(HttpCallWithHeaders(port, "GET", "/play/").status, 404);
}

// The path exists but is a file. The start has to fail with an error instead of running without
// the game; Start is called directly to get at its message.
TEST_F(WebRootServerTest, AWebRootThatIsNoFolderStopsTheStart) {
    config.webRoot = (dir / "index.html").string();
    std::string error;
    EXPECT_FALSE(loopback.Start(error));
    EXPECT_NE(error.find("web root"), std::string::npos) << error;
}

}  // namespace
}  // namespace Morvane::server
