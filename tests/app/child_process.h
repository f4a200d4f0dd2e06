#pragma once
// A program a test starts, with its arguments as they are (no shell) and the standard streams it asks
// for on pipes the test holds (or in files). Its output is read a line at a time, each read bounded in time,
// so a program that hangs fails the test instead of stopping the run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Morvane::testing {

// The read end of a pipe from a child, taken a line at a time.
class PipeLines {
public:
    explicit PipeLines(int fd = -1) : fd_(fd) {}
    ~PipeLines() {
        if (fd_ >= 0) close(fd_);
    }
    PipeLines(const PipeLines&) = delete;
    PipeLines& operator=(const PipeLines&) = delete;
    PipeLines& operator=(PipeLines&& other) noexcept {
        std::swap(fd_, other.fd_);
        std::swap(buffer_, other.buffer_);
        return *this;
    }

    // The next line, without its line break, within `seconds`; false on a time-out or the end.
    bool Next(std::string& line, double seconds) {
        const auto end = Deadline(seconds);
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return true;
            }
            if (Read(end) <= 0) return false;
        }
    }
    // Reads on until the writer closes its end (true) or `seconds` pass (false).
    bool ReadToEnd(double seconds) {
        const auto end = Deadline(seconds);
        for (;;) {
            const ssize_t n = Read(end);
            if (n == 0) return true;
            if (n < 0) return false;
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    static Clock::time_point Deadline(double seconds) {
        return Clock::now() +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    // One chunk into the buffer: its size, 0 at the end, -1 on a time-out or an error.
    ssize_t Read(Clock::time_point end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (fd_ < 0 || left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return -1;
        char chunk[4096];
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n > 0) buffer_.append(chunk, size_t(n));
        return n;
    }

    int fd_ = -1;
    std::string buffer_;
};

// Where the streams that aren't piped go, and what the program's environment adds.
struct Redirects {
    std::string input{};             // a file read as standard input
    std::string output{};            // standard output, and standard error unless `error` says
    std::string error{};             // standard error
    std::vector<std::string> env{};  // NAME=value, replacing the test's own setting of NAME
};

// One program the test runs; it is gone (killed if need be) when this is.
class ChildProcess {
public:
    // The standard streams that go through pipes the test holds; the others are shared with the test.
    enum Pipes : unsigned {
        kInput = 1,   // written with Send, ended with CloseInput
        kOutput = 2,  // read with output()
        kError = 4,   // read with error()
    };

    // Starts `argv[0]` with `argv`; the streams not piped go where `to` says, else are shared with the
    // test. One that can't start is not running and takes nothing.
    ChildProcess(std::vector<std::string> argv, unsigned pipes, const Redirects& to = {}) {
        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
        if (((pipes & kInput) && pipe2(in, O_CLOEXEC) != 0) ||
            ((pipes & kOutput) && pipe2(out, O_CLOEXEC) != 0) ||
            ((pipes & kError) && pipe2(err, O_CLOEXEC) != 0))
            return;
        // Everything the child needs is made here: between fork and exec it only opens and duplicates.
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<std::string> env = to.env;
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        for (char** e = environ; *e; ++e) {
            const std::string_view name(*e, std::string_view(*e).find('='));
            if (std::none_of(env.begin(), env.end(), [&](const std::string& ours) {
                    return ours.compare(0, name.size() + 1, std::string(name) + "=") == 0;
                }))
                envp.push_back(*e);
        }
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            if (pipes & kInput) {
                dup2(in[0], 0);
            } else if (!to.input.empty()) {
                ToFile(to.input, O_RDONLY, 0);
            }
            if (pipes & kOutput) {
                dup2(out[1], 1);
            } else if (!to.output.empty()) {
                ToFile(to.output, O_WRONLY | O_CREAT | O_TRUNC, 1);
            }
            if (pipes & kError) {
                dup2(err[1], 2);
            } else if (!to.error.empty()) {
                ToFile(to.error, O_WRONLY | O_CREAT | O_TRUNC, 2);
            } else if (!to.output.empty() && !(pipes & kOutput)) {
                dup2(1, 2);
            }
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        for (int end : {in[0], out[1], err[1]})
            if (end >= 0) close(end);
        if (pid_ < 0) {
            for (int end : {in[1], out[0], err[0]})
                if (end >= 0) close(end);
            return;
        }
        input_ = in[1];
        output_ = PipeLines(out[0]);
        error_ = PipeLines(err[0]);
    }
    // One still running is killed: a test that failed half-way leaves nothing behind.
    ~ChildProcess() {
        CloseInput();
        if (running()) Stop(SIGKILL);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return pid_ > 0; }

    // Writes all of `text` to its standard input; false when it can't.
    bool Send(const std::string& text) {
        return input_ >= 0 && write(input_, text.data(), text.size()) == ssize_t(text.size());
    }
    void CloseInput() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }
    PipeLines& output() { return output_; }
    PipeLines& error() { return error_; }

    // Waits for it to end: its exit code, -1 when a signal ended it.
    int Wait() {
        if (pid_ <= 0) return code_;
        int status = 0;
        waitpid(pid_, &status, 0);
        Record(status);
        return code_;
    }
    // Whether it has ended, without waiting; its code then comes from Wait().
    bool Ended() {
        int status = 0;
        if (pid_ <= 0) return true;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        Record(status);
        return true;
    }
    // The signal that ended it, 0 when it exited by itself or still runs.
    int signal() const { return signal_; }
    // The running program's process id; 0 once it has ended.
    pid_t pid() const { return pid_ > 0 ? pid_ : 0; }
    // Sends `signal` and waits for the end.
    int Stop(int signal) {
        if (pid_ > 0) kill(pid_, signal);
        return Wait();
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    PipeLines output_, error_;
    int code_ = -1;
    int signal_ = 0;

    void Record(int status) {
        pid_ = -1;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    // In the child: `path` opened as the stream `fd`.
    static void ToFile(const std::string& path, int flags, int fd) {
        const int file = open(path.c_str(), flags | O_CLOEXEC, 0600);
        if (file >= 0) dup2(file, fd);
    }
};

// Runs `argv` to its end with `input` on its standard input: its exit code, -1 when a signal ended it.
inline int RunToEnd(std::vector<std::string> argv, const std::string& input, const Redirects& to = {}) {
    ChildProcess program(std::move(argv), ChildProcess::kInput, to);
    program.Send(input);
    program.CloseInput();
    return program.Wait();
}

}  // namespace Morvane::testing
