#pragma once
// Scripted headless runs: one command a line, one JSON answer a line. For reproducing a player's
// report and for end-to-end checks from outside; the commands are listed in docs/scripting.md.
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "platform/core/engine.h"
#include "platform/headless/headless_runner.h"
#include "platform/storage/pref_store.h"

namespace Morvane {

class ScriptRunner {
public:
    // The longest real-time wait of one `await`.
    static constexpr double kMaxAwaitSeconds = 60;
    ScriptRunner(engine::Engine& engine, engine::HeadlessRunner& runner) : engine_(engine), runner_(runner) {}

    // Runs one command and prints its answer; false when the command failed.
    bool RunLine(const std::string& line, std::ostream& out);
    // Runs every line until the end, `quit`, or the app quitting (its quit dialog, the login screen's
    // back key); returns 0 when every command succeeded, else 1.
    int Run(std::istream& in, std::ostream& out);
    bool quit() const { return quit_; }

private:
    // One function per command: it reads the rest of the line, fills the answer, and returns the
    // reason when the command failed.
    using Failure = std::optional<std::string>;
    using Answer = nlohmann::ordered_json;
    Failure Advance(const std::string& rest, Answer& answer);
    Failure Await(const std::string& rest, Answer& answer);
    Failure AwaitLog(const std::string& rest, Answer& answer);
    // Runs the app with its clock in step with the wall clock until `done` or `limit` real seconds.
    template <typename Done>
    bool RunInRealTime(double limit, Done done);
    Failure Press(const std::string& rest, Answer& answer);
    Failure Type(const std::string& rest, Answer& answer);
    Failure Back(const std::string& rest, Answer& answer);
    Failure Find(const std::string& rest, Answer& answer);
    Failure Dump(const std::string& rest, Answer& answer);
    Failure Clock(const std::string& rest, Answer& answer);
    Failure Prefs(const std::string& rest, Answer& answer);
    Failure Scene(const std::string& rest, Answer& answer);
    Failure LogLines(const std::string& rest, Answer& answer);
    Failure Quit(const std::string& rest, Answer& answer);

    engine::GameObject* FindObject(const std::string& path) const;
    bool AppQuit() const;
    engine::Engine& engine_;
    engine::HeadlessRunner& runner_;
    bool quit_ = false;
};

// The stored profile as one JSON object, keys sorted, integers as numbers and texts as strings.
std::string PrefsJson(const engine::PrefStore& store);

}  // namespace Morvane
