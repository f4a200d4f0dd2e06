#pragma once
// A real PostgreSQL 15 of the test's own: a fresh cluster in a temporary folder, listening on an ephemeral
// loopback port with its socket in that folder, stopped and removed at the end. As root it runs as the
// postgres user, since initdb refuses root. Tests skip when Debian's postgresql-15 is not installed.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace Morvane::server::testing {

class PostgresInstance {
public:
    static constexpr const char* kBin = "/usr/lib/postgresql/15/bin";

    // Empty when the server's programs are all there; otherwise what is missing.
    static std::string Missing() {
        for (const char* program : {"initdb", "pg_ctl", "psql"})
            if (::access((std::string(kBin) + "/" + program).c_str(), X_OK) != 0)
                return std::string(kBin) + "/" + program + " is not installed (Debian's postgresql-15)";
        return {};
    }

    PostgresInstance() = default;
    PostgresInstance(const PostgresInstance&) = delete;
    PostgresInstance& operator=(const PostgresInstance&) = delete;
    ~PostgresInstance() {
        Stop();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    // Makes the cluster and starts it; false with `error` set.
    bool Start(std::string& error) {
        char folder[] = "/tmp/velmora-pg-XXXXXX";
        if (!::mkdtemp(folder)) {
            error = "cannot make a temporary folder";
            return false;
        }
        dir_ = folder;
        if (::geteuid() == 0 && !Shell("chown postgres:postgres " + dir_)) {
            error = "cannot give the folder to the postgres user";
            return false;
        }
        if (!AsOwner(std::string(kBin) + "/initdb -D " + dir_ +
                     "/data -A trust -U velmora --no-sync -E UTF8 >" + dir_ + "/initdb.log 2>&1")) {
            error = "initdb failed, see " + dir_ + "/initdb.log";
            return false;
        }
        // A port just seen free can be taken before the server binds it: a few tries.
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = FreePort();
            if (port_ != 0 && Resume()) return true;
        }
        error = "pg_ctl start failed, see " + dir_ + "/pg.log";
        return false;
    }

    // Starts it again on the same port, after Stop.
    bool Resume() {
        running_ = AsOwner(std::string(kBin) + "/pg_ctl -D " + dir_ + "/data -l " + dir_ +
                           "/pg.log -w -o \"" + "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) +
                           " -k " + dir_ + " -c fsync=off\" start >/dev/null 2>&1");
        return running_;
    }

    // Stops it at once, as a crash would.
    void Stop() {
        if (!running_) return;
        AsOwner(std::string(kBin) + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop >/dev/null 2>&1");
        running_ = false;
    }

    // A new, empty database; its URL.
    std::string NewDatabase(const std::string& name) {
        Shell(std::string(kBin) + "/psql -q -h 127.0.0.1 -p " + std::to_string(port_) +
              " -U velmora -d postgres -c 'CREATE DATABASE " + name + "' >/dev/null 2>&1");
        return Url(name);
    }
    std::string Url(const std::string& database) const {
        return "postgresql://velmora@127.0.0.1:" + std::to_string(port_) + "/" + database;
    }

    // A loopback port free a moment ago.
    static int FreePort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

private:
    static bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }
    static bool AsOwner(const std::string& command) {
        return Shell(::geteuid() == 0 ? "runuser -u postgres -- sh -c '" + command + "'" : command);
    }

    std::string dir_;
    int port_ = 0;
    bool running_ = false;
};

}  // namespace Morvane::server::testing
