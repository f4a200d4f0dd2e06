/*
 * Checks how command-line flags and environment variables turn into the server's configuration,
 * without starting a server. Each test hands its flags and variables to one helper, which answers
 * the parser's lookups from a map instead of the real environment. The result carries both a
 * config and an error text, so the tests either read the settings back or search the error for the
 * flag or variable at fault.
 */
#include "server_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace Morvane::server {
namespace {

// The lookup gives null for a name not in the map, as getenv does, so a variable that is unset
// differs from one set to an empty string. The pointers it returns point into `env`, which lives
// only until this function returns.
ServerOptions Parse(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    return ParseServerOptions(args, [&](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
}

TEST(ServerOptions, FlagsWinOverTheEnvironment) {
    // The port is given both ways, and the flag's 9001 beats the variable's 9000. A flag's value
    // may follow as the next argument or after an equals sign.
    auto options = Parse({"--port", "9001", "--draw-interval=0.02", "--log-level", "warn"},
                         {{"VELMORA_SERVER_PORT", "9000"},
                          {"VELMORA_SERVER_GAME_ID", "other"},
                          {"VELMORA_SHARED_PASSWORD", "secret12"},
                          {"VELMORA_SERVER_ADS_DIR", "/srv/velmora/ads"},
                          {"VELMORA_SERVER_WEB_ROOT", "/srv/velmora/play"}});
    ASSERT_TRUE(options.error.empty()) << options.error;
    EXPECT_EQ(options.config.port, 9001);
    EXPECT_EQ(options.config.gameId, "other");
    // The interval is given in seconds and kept in milliseconds: 0.02 becomes 20.
    EXPECT_EQ(options.config.room.drawInterval, std::chrono::milliseconds(20));
    EXPECT_EQ(options.config.logLevel, LogLevel::Warn);
    EXPECT_EQ(options.config.sharedPassword, "secret12");
    EXPECT_TRUE(options.config.stopOnSignals);
    EXPECT_EQ(options.config.adsDir, "/srv/velmora/ads");
    EXPECT_EQ(options.config.webRoot, "/srv/velmora/play");
}

TEST(ServerOptions, TheAdvertFillIsTheOperators) {
    auto defaults = Parse({});
    EXPECT_EQ(defaults.config.adFill.rewardedPerHour, 5);
    EXPECT_EQ(defaults.config.adFill.interstitialGapSeconds, 180);
    // Zero counts as a real value and replaces the default of 5, while the gap, with no flag
    // given, comes from its variable.
    auto set = Parse({"--ads-rewarded-per-hour", "0"}, {{"VELMORA_SERVER_ADS_INTERSTITIAL_GAP", "600"}});
    ASSERT_TRUE(set.error.empty()) << set.error;
    EXPECT_EQ(set.config.adFill.rewardedPerHour, 0);
    EXPECT_EQ(set.config.adFill.interstitialGapSeconds, 600);
    EXPECT_NE(Parse({"--ads-interstitial-gap", "-1"}).error.find("--ads-interstitial-gap"),
              std::string::npos);
}

TEST(ServerOptions, TheDatabaseUrlOfTheEnvironmentGivesWayToTheServersOwnSettings) {
    const std::map<std::string, std::string> url = {
        {"VELMORA_DATABASE_URL", "postgresql://db.internal/velmora"}};
    // From weakest to strongest: the built-in file name, the general database URL, the server's
    // own variable, the flag. `both` still holds the general URL, so the last two checks show it
    // being overridden.
    EXPECT_EQ(Parse({}).config.db, "velmora-server.sqlite3");
    EXPECT_EQ(Parse({}, url).config.db, "postgresql://db.internal/velmora");
    auto both = url;
    both["VELMORA_SERVER_DB"] = "postgresql://other/velmora";
    EXPECT_EQ(Parse({}, both).config.db, "postgresql://other/velmora");
    EXPECT_EQ(Parse({"--db", "/var/lib/velmora/a.sqlite3"}, both).config.db, "/var/lib/velmora/a.sqlite3");
}

TEST(ServerOptions, TheClusterOptionsAndTheNodesSecret) {
    const std::string secretFile =
        (std::filesystem::temp_directory_path() / ("velmora-node-secret-" + std::to_string(::getpid())))
            .string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the parser opens it.
    std::ofstream(secretFile) << "from-the-file-0123456789\nsecond line ignored\n";
    auto options = Parse({"--redis", "redis://10.0.0.9:6379", "--node-id", "n-1_a", "--internal-port", "0",
                          "--public-url", "wss://n1.example.org", "--node-secret-file", secretFile});
    ASSERT_TRUE(options.error.empty()) << options.error;
    EXPECT_EQ(options.config.redis, "redis://10.0.0.9:6379");
    EXPECT_EQ(options.config.nodeId, "n-1_a");
    // Port 0 is a port that was asked for, unlike the empty optional further down, which means the
    // option was not given at all.
    EXPECT_EQ(options.config.internalPort, std::optional<uint16_t>(0));
    // No listen address is passed, so this is the default: loopback only.
    EXPECT_EQ(options.config.internalListen, "127.0.0.1");
    EXPECT_EQ(options.config.publicUrl, "wss://n1.example.org");
    EXPECT_EQ(options.config.nodeSecret, "from-the-file-0123456789");
    std::filesystem::remove(secretFile);
    EXPECT_EQ(Parse({}).config.internalPort, std::nullopt);
    EXPECT_EQ(Parse({}, {{"VELMORA_NODE_SECRET", "from-the-environment-01"}}).config.nodeSecret,
              "from-the-environment-01");
    // A node id travels in seats and routing rules; a public URL is one a client can open.
    for (const char* bad : {"", "n.1", "n 1", "a-node-id-longer-than-thirty-two-x"})
        EXPECT_FALSE(Parse({"--node-id", bad}).error.empty()) << bad;
    // In turn: no scheme, a scheme that is not a WebSocket one, and a scheme with no host after
    // it.
    for (const char* bad : {"n1.example.org:8080", "ftp://n1", "ws://"})
        EXPECT_FALSE(Parse({"--public-url", bad}).error.empty()) << bad;
    EXPECT_FALSE(Parse({"--node-secret-file", "/nonexistent/secret"}).error.empty());
}

TEST(ServerOptions, BadValuesAndUnknownFlagsAreNamed) {
    // 70000 doesn't fit in a 16-bit port, whose largest value is 65535.
    EXPECT_NE(Parse({"--port", "70000"}).error.find("--port"), std::string::npos);
    EXPECT_NE(Parse({"--draw-interval", "soon"}).error.find("--draw-interval"), std::string::npos);
    EXPECT_NE(Parse({"--frobnicate", "1"}).error.find("unknown option"), std::string::npos);
    EXPECT_NE(Parse({"--db"}).error.find("needs a value"), std::string::npos);
    // A bad value from the environment is reported under the variable's name, not the flag's, so
    // the operator knows where to look.
    EXPECT_NE(Parse({}, {{"VELMORA_SERVER_MAX_ROOM_SIZE", "1"}}).error.find("VELMORA_SERVER_MAX_ROOM_SIZE"),
              std::string::npos);
    EXPECT_TRUE(Parse({"--help"}).help);
    EXPECT_NE(ServerUsage().find("--tls-cert"), std::string::npos);
}

}  // namespace
}  // namespace Morvane::server
