/*
 * Turns the environment and the command line into one ServerConfig, and prints the usage text. A
 * single table, built by Options, drives all three jobs: each entry pairs a name with a setter
 * that checks the text before accepting it. ParseServerOptions runs in layers, and a later layer
 * overwrites an earlier one: the two URL variables first, then the variable of each table entry,
 * then the secrets' own variables, then the flags from left to right. The first unacceptable value
 * ends the parse with `error` set, and the config is then only partly filled in.
 */
#include "server_options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "cluster_edge.h"

namespace Morvane::server {

namespace {

// One row of the option table. The name is stored without its leading dashes because it is used
// three ways: matched against a flag, turned into a variable name by EnvironmentName, and printed
// by ServerUsage.
struct Option {
    const char* name;
    const char* help;
    // Stores the value; false when it is not acceptable.
    std::function<bool(ServerConfig&, const std::string&)> set;
};

// Accepts a decimal number only when the whole text is consumed and it lies within low to high,
// both included. `out` is written on success only.
bool ReadWhole(const std::string& text, long long low, long long high, long long& out) {
    char* end = nullptr;
    // strtoll reports overflow by clamping the result and setting errno to ERANGE, but never
    // clears errno on success, so a stale value would make a good number look bad.
    errno = 0;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // The empty test is needed because strtoll reads "" as 0 with `end` at the terminator, which
    // would pass as a valid 0. Trailing characters stop `end` early, so "30s" is refused.
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) return false;
    out = value;
    return true;
}

// Seconds, with a fraction allowed (tests run games on millisecond intervals).
bool ReadSeconds(const std::string& text, double low, std::chrono::milliseconds& out) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // strtod also reads "nan" and "inf". A NaN compares false with both bounds and would slip
    // through them, hence isfinite. The upper bound is one week, 604800 seconds.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < low || value > 7 * 24 * 3600)
        return false;
    // Rounds to the nearest millisecond, so "2.5" becomes 2500 ms. Callers that pass a low of
    // 0.001 get at least 1 ms, while a low of 0 lets the interval be zero.
    out = std::chrono::milliseconds(std::llround(value * 1000));
    return true;
}

// Builds a setter for a whole-number field of ServerConfig itself. The T(value) cast isn't
// checked, so the range given here must fit the field's type: port is a uint16_t and therefore
// stops at 65535.
template <class T>
std::function<bool(ServerConfig&, const std::string&)> Whole(T ServerConfig::*field, long long low,
                                                             long long high) {
    // Captures by value because the setter lives on in the static table after the arguments of
    // this call are gone.
    return [=](ServerConfig& config, const std::string& text) {
        long long value;
        if (!ReadWhole(text, low, high, value)) return false;
        config.*field = T(value);
        return true;
    };
}

// Builds a setter for an interval inside config.room. Intervals that sit directly in ServerConfig,
// such as pingInterval, are of another member pointer type and call ReadSeconds from their own
// lambdas.
std::function<bool(ServerConfig&, const std::string&)> Seconds(std::chrono::milliseconds RoomSettings::*field,
                                                               double low) {
    return [=](ServerConfig& config, const std::string& text) {
        return ReadSeconds(text, low, config.room.*field);
    };
}

// Builds a setter that takes any text and never fails. An empty value is stored too, which is how
// an option such as audit-log is switched off.
std::function<bool(ServerConfig&, const std::string&)> Text(std::string ServerConfig::*field) {
    return [=](ServerConfig& config, const std::string& text) {
        config.*field = text;
        return true;
    };
}

// The table is built on the first call and shared afterwards, so pointers to its entries stay
// valid. Names must be unique, and the order here is the order of the usage text. Adding a row is
// enough to give an option its flag, its variable and its help line.
const std::vector<Option>& Options() {
    static const std::vector<Option> options = {
        {"listen", "address to listen on (default 0.0.0.0)", Text(&ServerConfig::listen)},
        {"port", "port for HTTP and WebSocket (default 8080; 0 picks one)",
         Whole(&ServerConfig::port, 0, 65535)},
        {"db", "accounts: a SQLite file, or postgresql://... (default velmora-server.sqlite3)",
         Text(&ServerConfig::db)},
        {"game-id", "the game identifier clients must name (default velmora)", Text(&ServerConfig::gameId)},
        {"draw-interval", "seconds between drawn cards (default 6)",
         Seconds(&RoomSettings::drawInterval, 0.001)},
        {"first-card-delay", "seconds from GameStart to the first card (default 3)",
         Seconds(&RoomSettings::firstCardDelay, 0)},
        {"grace-period", "seconds a dropped member keeps its seat (default 30)",
         Seconds(&RoomSettings::gracePeriod, 0)},
        {"seat-timeout", "seconds a joined seat waits for its connection (default 30)",
         Seconds(&RoomSettings::seatTimeout, 0.001)},
        {"ping-interval", "seconds between pings; silent for two is closed (default 20)",
         [](ServerConfig& config, const std::string& text) {
             return ReadSeconds(text, 0.01, config.pingInterval);
         }},
        {"max-room-size", "most members of a room (default 45)", Whole(&ServerConfig::maxRoomSize, 2, 1000)},
        {"max-frame-bytes", "largest room frame (default 4096)",
         Whole(&ServerConfig::maxFrameBytes, 64, 1 << 20)},
        {"max-args", "most arguments of a room message (default 8)",
         [](ServerConfig& config, const std::string& text) {
             // maxArgs lies in the nested `frame`, which the Whole helper can't reach with its
             // pointer to a ServerConfig member, so the range check is written out here.
             long long value;
             if (!ReadWhole(text, 1, 64, value)) return false;
             config.frame.maxArgs = size_t(value);
             return true;
         }},
        {"max-text-bytes", "longest text argument (default 256)",
         [](ServerConfig& config, const std::string& text) {
             long long value;
             if (!ReadWhole(text, 8, 65536, value)) return false;
             config.frame.maxTextBytes = size_t(value);
             return true;
         }},
        {"max-frames-per-second", "frames a connection may send a second, bursts of twice that (default 50)",
         Whole(&ServerConfig::maxFramesPerSecond, 1, 1000000)},
        {"max-output-bytes", "output a slow client may fall behind by before it is dropped (default 262144)",
         Whole(&ServerConfig::maxOutputBytes, 4096, 1LL << 30)},
        {"max-connections", "most open connections; a quarter of them not yet in a room (default 19000)",
         Whole(&ServerConfig::maxConnections, 1, 10000000)},
        {"max-connections-per-address",
         "most open connections from one address (an IPv6 /64); a quarter of them not yet in a room (default "
         "64)",
         Whole(&ServerConfig::maxConnectionsPerAddress, 1, 10000000)},
        {"session-lifetime", "seconds a sign-in stays valid (default 86400)",
         [](ServerConfig& config, const std::string& text) {
             long long value;
             if (!ReadWhole(text, 60, 365LL * 24 * 3600, value)) return false;
             config.sessionLifetime = std::chrono::seconds(value);
             return true;
         }},
        {"password-ops", "argon2id passes per password hash (default: libsodium's interactive level)",
         [](ServerConfig& config, const std::string& text) {
             long long value;
             if (!ReadWhole(text, 1, 1000, value)) return false;
             config.passwordCost.ops = (unsigned long long)value;
             return true;
         }},
        {"password-memory", "argon2id memory per password hash in bytes (default: interactive, 64 MiB)",
         [](ServerConfig& config, const std::string& text) {
             long long value;
             if (!ReadWhole(text, 8192, 1LL << 32, value)) return false;
             config.passwordCost.memoryBytes = size_t(value);
             return true;
         }},
        {"audit-log", "JSON-lines file of finished rooms (default velmora-audit.jsonl; empty: none)",
         Text(&ServerConfig::auditLog)},
        {"log-level", "debug, info, warn, error or off (default info)",
         [](ServerConfig& config, const std::string& text) { return ParseLogLevel(text, config.logLevel); }},
        {"tls-cert", "PEM certificate chain; with --tls-key serves HTTPS and WSS",
         Text(&ServerConfig::tlsCert)},
        {"tls-key", "PEM private key", Text(&ServerConfig::tlsKey)},
        {"ads-dir", "folder of advert units served under /ads/ (default: none)", Text(&ServerConfig::adsDir)},
        {"ads-rewarded-per-hour", "rewarded videos one device is served an hour (default 5; 0: no cap)",
         [](ServerConfig& config, const std::string& text) {
             // The bound of a million keeps the cast to int exact. 0 is let through because it has
             // a meaning of its own: no cap.
             long long value;
             if (!ReadWhole(text, 0, 1000000, value)) return false;
             config.adFill.rewardedPerHour = int(value);
             return true;
         }},
        {"ads-interstitial-gap",
         "least seconds between two interstitials for one device (default 180; 0: none)",
         [](ServerConfig& config, const std::string& text) {
             long long value;
             if (!ReadWhole(text, 0, 7 * 24 * 3600, value)) return false;
             config.adFill.interstitialGapSeconds = int(value);
             return true;
         }},
        {"web-root", "folder of the built web game served under /play/ (default: none)",
         Text(&ServerConfig::webRoot)},
        {"push-app-id", "the app id push clients must name; empty (the default): no push channel",
         Text(&ServerConfig::pushAppId)},
        {"redis", "the cluster's Redis, redis://host:port[/db]; empty (the default): a single node",
         Text(&ServerConfig::redis)},
        {"lease-time", "seconds a silent node keeps its rooms before the others take them over (default 3)",
         [](ServerConfig& config, const std::string& text) {
             // ReadSeconds alone would allow a week, so the one-minute limit is tested afterwards
             // on the stored value; the order of the two operands matters. "90" is stored as 90000
             // ms and then refused, which ends the parse.
             return ReadSeconds(text, 0.3, config.leaseTime) && config.leaseTime <= std::chrono::minutes(1);
         }},
        {"drain-timeout", "seconds games play on after SIGTERM in a cluster before they move (default 600)",
         [](ServerConfig& config, const std::string& text) {
             return ReadSeconds(text, 0, config.drainTimeout);
         }},
        {"node-id", "this node's name in a cluster, 1 to 32 letters, digits, - or _ (default: made up)",
         [](ServerConfig& config, const std::string& text) {
             // Checked before storing, so an empty name is left to IsNodeId's verdict and a
             // refused one leaves nodeId as it was.
             if (!IsNodeId(text)) return false;
             config.nodeId = text;
             return true;
         }},
        {"internal-port", "port for the other nodes' forwarded calls (default: none; 0 picks one)",
         [](ServerConfig& config, const std::string& text) {
             long long value;
             if (!ReadWhole(text, 0, 65535, value)) return false;
             // Assigning gives the optional a value, even for 0. An internal port of 0 therefore
             // means "pick a free one", while leaving the option out means no internal port at
             // all.
             config.internalPort = uint16_t(value);
             return true;
         }},
        {"internal-listen", "address of the internal port (default 127.0.0.1)",
         Text(&ServerConfig::internalListen)},
        {"node-secret-file", "file holding the secret the nodes share (or VELMORA_NODE_SECRET)",
         [](ServerConfig& config, const std::string& path) {
             std::ifstream file(path);
             std::string secret;
             // Only the first line is the secret, and getline drops its newline. A file that can't
             // be opened or is empty is refused. The error message then shows the path, since that
             // is the option's value, and not the secret.
             if (!file || !std::getline(file, secret)) return false;
             config.nodeSecret = secret;
             return true;
         }},
        {"public-url", "where clients reach this node directly, e.g. wss://node1.example.com (default: none)",
         [](ServerConfig& config, const std::string& text) {
             for (const char* scheme : {"http://", "https://", "ws://", "wss://"})
                 if (text.starts_with(scheme) && text.size() > std::strlen(scheme)) {
                     config.publicUrl = text;
                     return true;
                 }
             return false;
         }},
    };
    return options;
}

// Maps a table name to its variable: "max-room-size" gives VELMORA_SERVER_MAX_ROOM_SIZE. The cast
// to unsigned char is there because toupper is undefined for negative char values.
std::string EnvironmentName(const char* flag) {
    std::string name = "VELMORA_SERVER_";
    for (const char* c = flag; *c; ++c)
        name.push_back(*c == '-' ? '_' : char(std::toupper((unsigned char)*c)));
    return name;
}

}  // namespace

// Environment access comes in as a function, so a caller can supply its own variables instead of
// the process's. Check `error` before using `config`; `help` and `version` are only flags for the
// caller to act on.
ServerOptions ParseServerOptions(const std::vector<std::string>& args,
                                 const std::function<const char*(const char*)>& getenv) {
    ServerOptions result;
    // ServerConfig leaves this off by default; a config made from the command line turns it on,
    // and no option turns it off.
    result.config.stopOnSignals = true;
    // The name libpq's users know; VELMORA_SERVER_DB and --db still win over it.
    if (const char* url = getenv("VELMORA_DATABASE_URL"); url && *url) result.config.db = url;
    // Set before the table loop so that VELMORA_SERVER_REDIS and --redis can overwrite it. An
    // empty VELMORA_REDIS_URL is ignored, whereas an empty VELMORA_SERVER_REDIS is stored and
    // gives a single node.
    if (const char* url = getenv("VELMORA_REDIS_URL"); url && *url) result.config.redis = url;
    for (const Option& option : Options()) {
        std::string variable = EnvironmentName(option.name);
        // A variable that is set but empty still reaches the setter: text options take the empty
        // string, number options refuse it and stop the parse.
        if (const char* value = getenv(variable.c_str()); value && !option.set(result.config, value)) {
            result.error = "bad value for " + variable + ": " + value;
            return result;
        }
    }
    if (const char* password = getenv("VELMORA_SHARED_PASSWORD")) result.config.sharedPassword = password;
    if (const char* token = getenv("VELMORA_PUSH_TOKEN")) result.config.pushToken = token;
    // Read after the loop, so it replaces a secret loaded through VELMORA_SERVER_NODE_SECRET_FILE.
    // The --node-secret-file flag is handled later still and wins over both.
    if (const char* secret = getenv("VELMORA_NODE_SECRET")) result.config.nodeSecret = secret;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Parsing goes on after --help and --version, so a bad option later on the line still sets
        // `error` beside the flag.
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            continue;
        }
        if (arg == "--version") {
            result.version = true;
            continue;
        }
        // An argument without the leading dashes gets an empty name, matches no entry and is
        // reported as unknown.
        std::string name = arg.starts_with("--") ? arg.substr(2) : std::string();
        std::string value;
        bool inlineValue = false;
        if (size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
            inlineValue = true;
        }
        const Option* option = nullptr;
        for (const Option& candidate : Options())
            if (name == candidate.name) option = &candidate;
        if (!option) {
            result.error = "unknown option " + arg;
            return result;
        }
        if (!inlineValue) {
            // The next argument is taken as the value whatever it looks like, even if it starts
            // with dashes. The inline form is tracked by a flag and not by an empty value, so
            // "--audit-log=" sets an empty text without taking the next argument.
            if (i + 1 >= args.size()) {
                result.error = arg + " needs a value";
                return result;
            }
            value = args[++i];
        }
        // Flags are applied as they are met, so when one is repeated the last value stays.
        if (!option->set(result.config, value)) {
            result.error = "bad value for --" + name + ": " + value;
            return result;
        }
    }
    return result;
}

std::string ServerUsage() {
    std::string usage =
        "Usage: velmora-server [options]\n"
        "Serves Velmora rooms: sign-in and room calls over HTTP, room connections over WebSocket, on one "
        "port.\n\n";
    for (const Option& option : Options()) {
        std::string flag = std::string("  --") + option.name + " VALUE";
        // Pads the flag to 32 columns, but leaves at least one space when it is longer: "  --port
        // VALUE" grows from 14 to 32 characters, "  --max-connections-per-address VALUE" from 37
        // to 38.
        flag.resize(std::max<size_t>(flag.size() + 1, 32), ' ');
        usage += flag + option.help + "\n";
    }
    usage +=
        "  --help                        this text\n"
        "  --version                     the version\n\n"
        "Each option can be set in the environment as VELMORA_SERVER_<NAME> (e.g. "
        "VELMORA_SERVER_PORT=9000).\n"
        "VELMORA_SHARED_PASSWORD, when set, is the password every registration must carry.\n"
        "VELMORA_PUSH_TOKEN, when set, is the token POST /push/send must carry to send a notification.\n"
        "VELMORA_NODE_SECRET, when set, is the secret the nodes of a cluster share (--node-secret-file).\n"
        "VELMORA_DATABASE_URL, when set, is the accounts' database (postgresql://...) unless --db names "
        "one;\n"
        "a database password is best kept there or in ~/.pgpass, out of the process list.\n"
        "VELMORA_REDIS_URL, when set, is the cluster's Redis unless --redis names one.\n"
        "SIGINT and SIGTERM shut down gracefully; in a cluster SIGTERM first drains (a second stops at "
        "once).\n";
    return usage;
}

}  // namespace Morvane::server
