/*
 * Turns the program's arguments into a CommandLine, or stops at the first mistake with a sentence
 * for the user in `error`. Parsing has two stages: a loop takes the arguments left to right and
 * checks each value by itself, then a block of checks after the loop refuses combinations that
 * don't fit together. Because the combinations wait until all arguments are read, the order of
 * options on the command line doesn't matter to them. The number helpers accept a text only as a
 * whole, so trailing characters are an error rather than being dropped.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/headless/headless_runner.h"
#include "table/protocol.h"

namespace Morvane {

namespace {

// More workers than this is a typing mistake, not a machine.
constexpr int kMaxJobs = 256;

// Strict strtod: the end pointer must reach the end of the text, so "1.5s" fails, and isfinite
// turns away "inf", "nan" and values too large for a double. `out` may be overwritten even when
// the result is false, so read it only after a true.
bool ParseDouble(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(out);
}

// from_chars skips no leading blanks and takes no plus sign, and it reports a number that doesn't
// fit T as an error instead of wrapping it. With an unsigned T a minus sign fails too, which is
// how --seed refuses "-1".
template <typename T>
bool ParseWhole(const std::string& text, T& out) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// A sweep of more points than this is a typing mistake.
constexpr size_t kMaxSweepPoints = 1000;

}  // namespace

// Splits at the first two colons; a third one ends up in the STEP text and fails there as a
// number. The || chain matters: the pieces are cut only once both colons are found, and from, to
// and step are compared only once all three are parsed. On success `delays` holds at least one
// entry, since TO >= FROM makes the count 1 or more; on failure it keeps its old content.
// "0.5:4.5:0.5" gives floor(4 / 0.5) + 1 = 9 delays.
bool ParseMarkDelaySweep(const std::string& text, std::vector<double>& delays, std::string& error) {
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    double from, to, step;
    if (second == std::string::npos || !ParseDouble(text.substr(0, first), from) ||
        !ParseDouble(text.substr(first + 1, second - first - 1), to) ||
        !ParseDouble(text.substr(second + 1), step) || from < 0 || to < from || step <= 0) {
        error =
            "--mark-delay takes seconds (0 or more) or a sweep FROM:TO:STEP (0 <= FROM <= TO, STEP > 0), not "
            "'" +
            text + "'";
        return false;
    }
    // Each point is FROM plus a whole number of steps, cleared of the sums' last bits, up to TO (a point
    // a hair past TO by rounding is still in).
    const double count = std::floor((to - from) / step + 1e-9) + 1;
    // Compared as a double before the loop casts the count to int: a tiny STEP can make it larger
    // than an int holds, or infinite.
    if (count > double(kMaxSweepPoints)) {
        error = "--mark-delay " + text + " sweeps more than " + std::to_string(kMaxSweepPoints) + " delays";
        return false;
    }
    delays.clear();
    // Multiplying by the index keeps rounding errors from adding up from point to point, and
    // rounding to nine decimals tidies the rest: in 0:0.3:0.1 the last point, 3 * 0.1 =
    // 0.30000000000000004, becomes 0.3.
    for (int i = 0; i < int(count); ++i) delays.push_back(std::round((from + i * step) * 1e9) / 1e9);
    return true;
}

// The raw string is printed as it stands, so its line breaks and column spacing are the layout.
// The list is kept by hand: a new option in ParseCommandLine needs a line here, and the defaults
// named here repeat the initial values in CommandLine.
std::string UsageText() {
    return R"(Usage: velmora [options]

Velmora, a bingo-style card game: cards are drawn one at a time, you mark them on your board and
claim a target hand once its three cards are marked.

Options:
  --help                  show this help and exit
  --version               show the version and exit
  --data-dir DIR          keep the profile, settings and log in DIR
  --seed N                seed the random generator (reproducible deals and draws)
  --set KEY=VALUE         override a setting (see docs/settings.md); repeatable
  --scene NAME            start in this scene (Login, Home, Game, ...)
  --server URL            play parties on the room server at URL, e.g. http://192.168.1.20:41717
  --host                  host the room server for friends on the LAN (its address shows in the room)
  --window WxH            open a window of this size, e.g. 1024x768 (at least 640x360)
  --fullscreen            fill the screen (F11 or Alt+Enter switches back and forth)
  --screenshot FILE.png   render for --after seconds, save the frame as PNG and quit
  --after SECONDS         seconds to render before the screenshot (default 1)
  --headless              run without a window, on a virtual clock
  --run-for SECONDS       headless: run the app this long, then exit
  --script FILE|-         headless: run scripted commands from FILE or standard input
  --autoplay N            headless: play N single-player games automatically
  --mark-delay SECONDS    autoplay: seconds between a card being shown and marked (default 1);
                          FROM:TO:STEP plays a player per delay and adds the economy table
  --economy               autoplay: add the economy table to the summary and the standard output
  --report FILE           autoplay: write one JSON line per game to FILE
  --summary FILE          autoplay: write the summary of the games as JSON to FILE
  --jobs N                autoplay: share the games among N worker processes (default 1)
  --refill COINS          autoplay: top the balance up to COINS when it can't cover the stake
  --rules                 autoplay: play on the rules alone, without the scenes (the same results, faster)
  --dump-prefs            print the stored profile as JSON and exit (changes nothing)
  --log-level LEVEL       debug, info, warning (default) or error on standard error
)";
}

// `args` must not contain the program's name, as anything that isn't an option is refused. On
// false, `out` may already hold the options read before the mistake. A repeated option overwrites
// its earlier value, except --set and --server, which append to the settings. --help and --version
// don't end the parsing, so a mistake beside them is still reported.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& out, std::string& error) {
    bool sawAfter = false, sawMarkDelay = false, sawJobs = false, sawServer = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the value and moves the loop past it. The text isn't
        // examined, so a value may begin with a dash, as in "--script -".
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        // Shared by the branches and by `seconds`, which leaves the raw text here for a later
        // message such as the one for --run-for.
        std::string v;
        // The value of an option that takes seconds, 0 or more.
        auto seconds = [&](double& into) {
            if (!value(v)) return false;
            if (ParseDouble(v, into) && into >= 0) return true;
            error = a + " takes seconds (0 or more), not '" + v + "'";
            return false;
        };
        if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "--version") {
            out.version = true;
        } else if (a == "--headless") {
            out.headless = true;
        } else if (a == "--dump-prefs") {
            out.dumpPrefs = true;
        } else if (a == "--data-dir") {
            if (!value(out.dataDir)) return false;
            // The comma operator sets the message and then returns false; the same form is used
            // for the errors below.
            if (out.dataDir.empty()) return error = "--data-dir needs a folder", false;
        } else if (a == "--seed") {
            uint64_t s;
            if (!value(v)) return false;
            if (!ParseWhole(v, s))
                return error = "--seed takes a whole number from 0, not '" + v + "'", false;
            out.seed = s;
        } else if (a == "--run-for") {
            double runFor;
            if (!seconds(runFor)) return false;
            if (runFor > engine::kMaxAdvanceSeconds)
                return error = "--run-for takes at most " + std::to_string(int(engine::kMaxAdvanceSeconds)) +
                               " seconds, not '" + v + "'",
                       false;
            out.runFor = runFor;
        } else if (a == "--window") {
            if (!value(v)) return false;
            // "1024x768" splits at index 4 into 1024 and 768. A second x stays in the height's
            // text and fails as a number; negative sizes parse but fall to the minimum.
            auto x = v.find('x');
            int w = 0, h = 0;
            if (x == std::string::npos || !ParseWhole(v.substr(0, x), w) || !ParseWhole(v.substr(x + 1), h) ||
                w < 640 || h < 360 || w > 16384 || h > 16384)
                return error = "--window takes WIDTHxHEIGHT, at least 640x360, not '" + v + "'", false;
            out.window = std::pair{w, h};
        } else if (a == "--fullscreen") {
            out.fullscreen = true;
        } else if (a == "--screenshot") {
            if (!value(out.screenshot)) return false;
        } else if (a == "--after") {
            if (!seconds(out.after)) return false;
            sawAfter = true;
        } else if (a == "--script") {
            if (!value(out.script)) return false;
        } else if (a == "--scene") {
            if (!value(out.scene)) return false;
        } else if (a == "--set") {
            if (!value(v)) return false;
            // Only the first '=' splits, so the value may contain more of them or be empty;
            // "a=b=c" sets a to "b=c". An empty key is refused.
            auto eq = v.find('=');
            if (eq == std::string::npos || eq == 0)
                return error = "--set takes KEY=VALUE, not '" + v + "'", false;
            out.settings.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a == "--server") {
            if (!value(v)) return false;
            if (v.empty()) return error = "--server needs an address, e.g. http://192.168.1.20:41717", false;
            // Travels as an ordinary setting, in its place among the --set pairs; the flag tells
            // the check against --host that this option was used.
            out.settings.emplace_back("serverUrl", v);
            sawServer = true;
        } else if (a == "--host") {
            out.host = true;
        } else if (a == "--autoplay") {
            int n;
            if (!value(v)) return false;
            if (!ParseWhole(v, n) || n < 1)
                return error = "--autoplay takes a number of games (1 or more), not '" + v + "'", false;
            out.autoplay = n;
        } else if (a == "--mark-delay") {
            if (!value(v)) return false;
            // A colon marks a sweep. The plain delay then holds the sweep's first point, which
            // exists because a successful parse yields at least one.
            if (v.find(':') != std::string::npos) {
                if (!ParseMarkDelaySweep(v, out.markDelays, error)) return false;
                out.markDelaySweep = v;
                out.markDelay = out.markDelays.front();
            } else if (!ParseDouble(v, out.markDelay) || out.markDelay < 0) {
                return error = a + " takes seconds (0 or more), not '" + v + "'", false;
            } else {
                // A single delay given after a sweep replaces it, so no sweep points may remain.
                out.markDelays.clear();
                out.markDelaySweep.clear();
            }
            sawMarkDelay = true;
        } else if (a == "--economy") {
            out.economy = true;
        } else if (a == "--report") {
            if (!value(out.report)) return false;
        } else if (a == "--summary") {
            if (!value(out.summary)) return false;
        } else if (a == "--jobs") {
            if (!value(v)) return false;
            if (!ParseWhole(v, out.jobs) || out.jobs < 1 || out.jobs > kMaxJobs)
                return error = "--jobs takes a number of worker processes (1 to " + std::to_string(kMaxJobs) +
                               "), not '" + v + "'",
                       false;
            sawJobs = true;
        } else if (a == "--refill") {
            if (!value(v)) return false;
            if (!ParseWhole(v, out.refill) || out.refill < 1)
                return error = "--refill takes a balance in coins (1 or more), not '" + v + "'", false;
        } else if (a == "--rules") {
            out.rules = true;
        } else if (a == "--log-level") {
            if (!value(v)) return false;
            const auto& names = kAppLogLevelNames;
            const auto named = std::find(names.begin(), names.end(), v);
            if (named == names.end())
                return error = "--log-level takes debug, info, warning or error, not '" + v + "'", false;
            // The position in the name list is cast straight to the enum, so kAppLogLevelNames
            // must keep the order of engine::LogLevel's values.
            out.logLevel = engine::LogLevel(named - names.begin());
        } else {
            error = "unknown option '" + a + "' (see velmora --help)";
            return false;
        }
    }
    // Options that only make sense together.
    if (out.runFor && !out.headless) return error = "--run-for needs --headless", false;
    if (!out.script.empty() && !out.headless) return error = "--script needs --headless", false;
    if (out.autoplay && !out.headless) return error = "--autoplay needs --headless", false;
    // The mark delay and the job count need their own flags because a given 1 looks just like the
    // default. The others show their use by value: a given refill is at least 1, while its default
    // is 0.
    if ((sawMarkDelay || sawJobs || out.refill || out.rules || out.economy || !out.report.empty() ||
         !out.summary.empty()) &&
        !out.autoplay)
        return error =
                   "--mark-delay, --report, --summary, --jobs, --refill, --rules and --economy need "
                   "--autoplay",
               false;
    if (out.host && sawServer) return error = "choose one of --server and --host", false;
    // --after 1 equals the default, so only the flag can tell that it was given.
    if (sawAfter && out.screenshot.empty()) return error = "--after needs --screenshot", false;
    if (!out.screenshot.empty() && out.headless)
        return error = "--screenshot needs the desktop window, not --headless", false;
    if ((out.window || out.fullscreen) && out.headless)
        return error = "--window and --fullscreen need the desktop window, not --headless", false;
    if (out.window && out.fullscreen) return error = "choose one of --window and --fullscreen", false;
    // Counts the headless modes asked for: --run-for 5 with --autoplay 10 makes 2 and is refused.
    // None is fine, so --headless alone passes.
    int modes = int(out.runFor.has_value()) + int(!out.script.empty()) + int(out.autoplay.has_value());
    if (modes > 1) return error = "choose one of --run-for, --script and --autoplay", false;
    return true;
}

}  // namespace Morvane
