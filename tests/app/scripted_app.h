#pragma once
// The real program in a headless scripted run, driven one command at a time from a test: each Run
// writes a line to its standard input and reads the one JSON answer from its standard output. Several
// can run side by side, as the players of a party do.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/child_process.h"

namespace Morvane::testing {

class ScriptedApp {
public:
    // `velmora --headless --script -` with `args` after it; its standard error goes to `errorFile`.
    ScriptedApp(const std::vector<std::string>& args, const std::string& errorFile)
        : process_(Command(args), ChildProcess::kInput | ChildProcess::kOutput,
                   Redirects{.error = errorFile}) {}
    ~ScriptedApp() {
        if (Finish(10) == -2) process_.Stop(SIGKILL);
    }
    ScriptedApp(const ScriptedApp&) = delete;
    ScriptedApp& operator=(const ScriptedApp&) = delete;

    // One command and its answer; an answer that doesn't come within `seconds` fails the test.
    nlohmann::json Run(const std::string& command, double seconds = 30) {
        if (!process_.Send(command + "\n")) {
            ADD_FAILURE() << "can't send '" << command << "'";
            return {};
        }
        std::string answer;
        if (!process_.output().Next(answer, seconds)) {
            ADD_FAILURE() << "no answer to '" << command << "'";
            return {};
        }
        return nlohmann::json::parse(answer, nullptr, false);
    }
    // Like Run, and the command must succeed.
    nlohmann::json Ok(const std::string& command, double seconds = 30) {
        nlohmann::json answer = Run(command, seconds);
        EXPECT_EQ(answer.value("ok", false), true) << command << ": " << answer.dump();
        return answer;
    }
    // The text of the object at `path`.
    std::string Text(const std::string& path) {
        nlohmann::json answer = Run("dump " + path);
        if (!answer.contains("objects") || answer["objects"].empty()) return "<nothing at " + path + ">";
        return answer["objects"][0].value("text", "<no text>");
    }

    // Ends the program at once, as a killed window or a crash does.
    void Kill() { process_.Stop(SIGKILL); }

    // Ends the input and waits up to `seconds` for the exit code; -2 while it still runs.
    int Finish(double seconds) {
        process_.CloseInput();
        // The program's output ends when it exits: wait for that, bounded, then collect the code.
        if (process_.running() && !process_.output().ReadToEnd(seconds)) return -2;
        return process_.Wait();
    }

private:
    static std::vector<std::string> Command(const std::vector<std::string>& args) {
        std::vector<std::string> all = {VELMORA_BINARY, "--headless", "--script", "-"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }

    ChildProcess process_;
};

}  // namespace Morvane::testing
