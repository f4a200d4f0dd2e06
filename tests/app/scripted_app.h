#pragma once
// The real program in a headless scripted run, driven one command at a time from a test: each Run
// writes a line to its standard input and reads the one JSON answer from its standard output. Several
// can run side by side, as the players of a party do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace Morvane::testing {

class ScriptedApp {
public:
    // `velmora --headless --script -` with `args` after it; its standard error goes to `errorFile`.
    ScriptedApp(const std::vector<std::string>& args, const std::string& errorFile) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (err >= 0) dup2(err, 2);
            std::vector<std::string> all = {VELMORA_BINARY, "--headless", "--script", "-"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(VELMORA_BINARY, argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~ScriptedApp() {
        if (Finish(10) == -2 && pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }
    ScriptedApp(const ScriptedApp&) = delete;
    ScriptedApp& operator=(const ScriptedApp&) = delete;

    // One command and its answer; an answer that doesn't come within `seconds` fails the test.
    nlohmann::json Run(const std::string& command, double seconds = 30) {
        const std::string line = command + "\n";
        if (input_ < 0 || write(input_, line.data(), line.size()) != ssize_t(line.size())) {
            ADD_FAILURE() << "can't send '" << command << "'";
            return {};
        }
        std::string answer;
        if (!ReadLine(answer, seconds)) {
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

    // Ends the input and waits up to `seconds` for the exit code; -2 while it still runs.
    int Finish(double seconds) {
        if (input_ >= 0) {
            close(input_);
            input_ = -1;
        }
        if (pid_ <= 0) return code_;
        // The program's output ends when it exits: wait for that, bounded, then collect the code.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return -2;
            pollfd p{output_, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) return -2;
            char chunk[4096];
            ssize_t n = read(output_, chunk, sizeof chunk);
            if (n <= 0) break;
            buffer_.append(chunk, size_t(n));
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return code_;
    }

private:
    bool ReadLine(std::string& line, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{output_, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) return false;
            char chunk[4096];
            ssize_t n = read(output_, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer_.append(chunk, size_t(n));
        }
    }

    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
    int code_ = -1;
    std::string buffer_;
};

}  // namespace Morvane::testing
