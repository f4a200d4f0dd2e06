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
    // A sweep (--mark-delay FROM:TO:STEP): every delay, and the text as given; empty for one delay.
    std::vector<double> markDelays;
    std::string markDelaySweep;
    bool economy = false;  // the economy table, always in a sweep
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
// FROM:TO:STEP: FROM, FROM + STEP, ... up to TO; false with `error` set when it is no such sweep.
bool ParseMarkDelaySweep(const std::string& text, std::vector<double>& delays, std::string& error);

}  // namespace Morvane
