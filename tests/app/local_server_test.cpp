/*
 * Starts real LocalServer objects and checks them from outside, by a plain socket request to their
 * health address, and from inside, by the URL, port, hosting flag and error text that Start leaves
 * behind. The fixture gives the tests two data folders, so two servers can be started side by side
 * without sharing files. The last test needs no server: it checks only the form of the URL built
 * for other machines.
 */
#include "app/local_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

namespace Morvane {
namespace {

namespace fs = std::filesystem;

// The answer to GET /healthz on 127.0.0.1:port, read to the end ("" when nothing listens).
std::string Health(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A server that accepts but stays silent makes read fail after five seconds, which ends the
    // loop below instead of hanging the test.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        // "Connection: close" asks the server to hang up after answering; the read loop takes that
        // end of stream as the end of the answer.
        const std::string request = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (write(fd, request.data(), request.size()) == ssize_t(request.size())) {
            char chunk[1024];
            for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) answer.append(chunk, size_t(n));
        }
    }
    close(fd);
    return answer;
}

class LocalServerTest : public ::testing::Test {
protected:
    LocalServerTest() {
        fs::remove_all(dir);
        fs::create_directories(dir / "first");
        fs::create_directories(dir / "second");
    }
    ~LocalServerTest() override { fs::remove_all(dir); }

    LocalServerOptions Options(const std::string& folder, uint16_t port) {
        LocalServerOptions o;
        o.port = port;
        o.dataDir = (dir / folder).string();
        o.gameId = "velmora";
        o.sharedPassword = "Vlm0ra24";
        return o;
    }

    // Initialised before the constructor body runs, which already uses it. The process id keeps
    // test processes running at the same time out of each other's folders.
    const fs::path dir = fs::temp_directory_path() / ("velmora-local-server-" + std::to_string(getpid()));
};

TEST_F(LocalServerTest, HostsOnLoopbackWithItsDatabaseInTheDataFolder) {
    LocalServer local;
    std::string error;
    // Port 0 leaves the choice of a free port to the system, so the real number has to be read
    // from port() after Start.
    const std::string url = local.Start(Options("first", 0), error);
    ASSERT_TRUE(local.hosting()) << error;
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(local.port()));
    // The blank line ends the headers, so this matches only a body that begins with "ok".
    EXPECT_NE(Health(local.port()).find("\r\n\r\nok"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "first" / LocalServer::kDatabaseFile));
    local.Stop();
    EXPECT_EQ(Health(local.port()), "") << "stopped with the app";
}

// Two windows on one machine: the second finds the first one's server on the same port and plays there.
TEST_F(LocalServerTest, ASecondAppOnThePortUsesTheServerAlreadyThere) {
    LocalServer first, second;
    std::string error;
    first.Start(Options("first", 0), error);
    ASSERT_TRUE(first.hosting()) << error;
    // A different data folder but the same port: the port alone must lead the second app to the
    // first one's server, and finding it taken must not count as an error.
    const std::string url = second.Start(Options("second", first.port()), error);
    EXPECT_FALSE(second.hosting());
    EXPECT_EQ(error, "");
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(first.port()));
    EXPECT_EQ(second.port(), first.port());
}

TEST_F(LocalServerTest, AServerThatCantStartSaysWhy) {
    LocalServer local;
    LocalServerOptions options = Options("first", 0);
    options.listen = "not-an-address";
    std::string error;
    EXPECT_EQ(local.Start(options, error), "");
    EXPECT_FALSE(local.hosting());
    EXPECT_NE(error.find("not an address"), std::string::npos) << error;
}

TEST(LanServerUrl, IsAnAddressOfThisMachineOtherThanLoopbackOrNothing) {
    const std::string url = LanServerUrl(41717);
    if (url.empty()) GTEST_SKIP() << "no network interface besides loopback";
    EXPECT_TRUE(std::regex_match(url, std::regex(R"(http://\d+\.\d+\.\d+\.\d+:41717)"))) << url;
    EXPECT_FALSE(url.starts_with("http://127.")) << url;
}

}  // namespace
}  // namespace Morvane
