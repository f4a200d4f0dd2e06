#pragma once
// A real room server on an ephemeral loopback port, with a fresh folder for its database and audit log,
// short game timings and cheap password hashing, served on its own thread until Stop. The server's
// tests and the app's tests that meet it start it the same way.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "room_server.h"

namespace Morvane::server::testing {

class LoopbackServer {
public:
    // `name` tells the folders of parallel tests apart (with the process id).
    explicit LoopbackServer(const std::string& name)
        : dir(std::filesystem::temp_directory_path() /
              ("velmora-server-" + std::to_string(::getpid()) + "-" + name)) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        config.listen = "127.0.0.1";
        config.port = 0;
        config.db = (dir / "accounts.sqlite3").string();
        config.auditLog = (dir / "audit.jsonl").string();
        config.logLevel = LogLevel::Off;
        config.passwordCost = PasswordCost::Minimum();
        config.room.drawInterval = std::chrono::milliseconds(15);
        config.room.firstCardDelay = std::chrono::milliseconds(30);
        config.room.gracePeriod = std::chrono::milliseconds(400);
        config.room.seatTimeout = std::chrono::seconds(5);
        config.maxFramesPerSecond = 200;
    }
    ~LoopbackServer() {
        Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Opens the server with `config` and serves it; false with `error` set.
    bool Start(std::string& error) {
        server_ = std::make_unique<RoomServer>(config);
        if (!server_->Open(error)) {
            server_.reset();
            return false;
        }
        port_ = server_->Port();
        internalPort_ = server_->InternalPort();
        thread_ = std::thread([server = server_.get()] { server->Run(); });
        return true;
    }
    // Shuts down gracefully: members are told, connections closed.
    void Stop() {
        if (!server_) return;
        server_->Stop();
        thread_.join();
        server_.reset();
    }
    // As SIGTERM in a cluster: the server lets its games end (or move), then stops by itself.
    void Drain() { server_->Drain(); }
    bool running() const { return server_ != nullptr; }
    // The port it listens on (kept after Stop, so a test can aim at a server that is gone).
    uint16_t port() const { return port_; }
    // The internal port, when `config.internalPort` asked for one.
    uint16_t InternalPort() const { return internalPort_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    ServerConfig config;  // change before Start
    const std::filesystem::path dir;

private:
    std::unique_ptr<RoomServer> server_;
    std::thread thread_;
    uint16_t port_ = 0;
    uint16_t internalPort_ = 0;
};

}  // namespace Morvane::server::testing
