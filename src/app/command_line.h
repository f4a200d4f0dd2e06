#pragma once
// The velmora command line, parsed into one struct. Errors are plain sentences for the user.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/log.h"

namespace Morvane {

struct CommandLine {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool dumpPrefs = false;
    std::string dataDir;
    std::optional<uint64_t> seed;
    std::optional<double> runFor;
    std::string screenshot;
    double after = 1;
    std::string script;  // "-" for standard input
    std::string scene;   // start in this scene after the holder is built
    std::vector<std::pair<std::string, std::string>> settings;  // --set key=value, and --server URL
    // The room server this app hosts listens on the LAN, not only on this machine.
    bool host = false;
    std::optional<int> autoplay;
    double markDelay = 1;
    std::string report;
    std::string summary;
    int jobs = 1;
    int32_t refill = 0;
    bool rules = false;  // autoplay on the rules alone
    // The desktop window: a size asked for (and windowed), or the full screen.
    std::optional<std::pair<int, int>> window;
    bool fullscreen = false;
    engine::LogLevel logLevel = engine::LogLevel::Warning;
};

// False with `error` set when an option is unknown, lacks its value, or the value is bad.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error);
std::string UsageText();

}  // namespace Morvane
