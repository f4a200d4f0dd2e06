#pragma once
// A real redis-server of the test's own on an ephemeral loopback port, keeping nothing on disk, stopped at
// the end. Tests skip when Debian's redis-server is not installed.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "postgres_instance.h"

namespace Morvane::server::testing {

class RedisInstance {
public:
    static constexpr const char* kServer = "/usr/bin/redis-server";

    static std::string Missing() {
        return ::access(kServer, X_OK) == 0
                   ? std::string()
                   : std::string(kServer) + " is not installed (Debian's redis-server)";
    }

    RedisInstance() = default;
    RedisInstance(const RedisInstance&) = delete;
    RedisInstance& operator=(const RedisInstance&) = delete;
    ~RedisInstance() {
        Stop();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    bool Start(std::string& error) {
        char folder[] = "/tmp/velmora-redis-XXXXXX";
        if (!::mkdtemp(folder)) {
            error = "cannot make a temporary folder";
            return false;
        }
        dir_ = folder;
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = PostgresInstance::FreePort();
            if (port_ != 0 && Resume()) return true;
        }
        error = "redis-server did not start, see " + dir_ + "/redis.log";
        return false;
    }

    // Starts it again on the same port after Stop, empty.
    bool Resume() {
        std::filesystem::remove(dir_ + "/redis.pid");
        std::string command = std::string(kServer) + " --port " + std::to_string(port_) +
                              " --bind 127.0.0.1 --save '' --appendonly no --dir " + dir_ +
                              " --daemonize yes --pidfile " + dir_ + "/redis.pid --logfile " + dir_ +
                              "/redis.log";
        if (std::system(command.c_str()) != 0) return false;
        // --daemonize returns before the server listens; its pid file comes once it does.
        for (int wait = 0; wait < 200 && pid_ <= 0; ++wait) {
            std::ifstream(dir_ + "/redis.pid") >> pid_;
            if (pid_ <= 0) ::usleep(10000);
        }
        return pid_ > 0;
    }

    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        for (int wait = 0; wait < 200 && Alive(pid_); ++wait) ::usleep(10000);
        pid_ = 0;
    }

    std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    int Port() const { return port_; }

private:
    // Running: not gone, and not a zombie its new parent has yet to reap (it daemonized).
    static bool Alive(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidText, name, state;
        return stat >> pidText >> name >> state && state != "Z";
    }

    std::string dir_;
    int port_ = 0;
    pid_t pid_ = 0;
};

}  // namespace Morvane::server::testing
