// Clients that try to exhaust the server: floods of pings that are never read, advert pictures asked
// for and never read, one address taking every connection, broken close frames and broken HTTP. The
// server runs in this process, so its memory is this process's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "room_server.h"
#include "server_fixture.h"
#include "websocket_frame.h"

namespace Morvane::server::testing {
namespace {

using namespace std::chrono_literals;
constexpr size_t kMiB = 1u << 20;

// Resident memory of this process.
size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t total = 0, resident = 0;
    statm >> total >> resident;
    return resident * size_t(::sysconf(_SC_PAGESIZE));
}

// The value of a /metrics line, named with its labels; 0 when it is missing or /metrics can't be read.
uint64_t Metric(uint16_t port, const std::string& name) {
    std::istringstream lines(HttpCall(port, "GET", "/metrics", "").body);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with(name + " ")) return std::stoull(line.substr(name.size() + 1));
    return 0;
}

// Waits, at most 15 s, for a counter to reach `atLeast`.
bool WaitForMetric(uint16_t port, const std::string& name, uint64_t atLeast) {
    auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Metric(port, name) >= atLeast) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// A plain TCP connection to the server from `from`, any address of 127.0.0.0/8; `receiveBuffer` set
// small keeps what the server writes from draining into this side's kernel.
class Socket {
public:
    explicit Socket(uint16_t port, const char* from = "127.0.0.1", int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                     ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Connected() const { return connected_; }
    void Send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Whether the server sent something within `timeout`, without taking it.
    bool Answered(std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, int(timeout.count())) == 1;
    }
    // What the server sends within `timeout`, up to its end of the stream.
    std::string Read(std::chrono::milliseconds timeout) {
        std::string in;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) continue;
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            in.append(buffer, size_t(n));
        }
        return in;
    }
    // True when the server ends the connection within `timeout`.
    bool ClosedByServer(std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) != 1) continue;
            if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
        }
        return false;
    }
    // An HTTP call's status line on this connection, or "" when none comes.
    std::string StatusLine(const std::string& request) {
        Send(request);
        std::string answer = Read(2s);
        return answer.substr(0, answer.find("\r\n"));
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

const std::string kHealth = "GET /healthz HTTP/1.1\r\nHost: velmora\r\nConnection: close\r\n\r\n";

class HostileLimits : public ServerFixture {
protected:
    // Pings of the largest control payload, sent and never read: `megabytes` of them.
    // Sends 48 MiB of pings of the largest control payload and never reads: the server must stay within
    // a few MiB (about 0.5 MiB; the sanitizers' own bookkeeping adds some 9) and drop the connection as
    // slow. Before pongs counted against the output bound, it kept some 40 MiB of them.
    void ExpectPingFloodHeld(RawConnection& connection) {
        std::string pings;
        for (int i = 0; i < 512; ++i)
            ws::AppendMaskedFrame(pings, ws::Opcode::Ping, std::string(125, 'p'), 0x1234);
        size_t before = ResidentBytes();
        size_t sent = connection.Flood(pings, 48 * kMiB / pings.size(), 20s);
        size_t after = ResidentBytes();
        size_t grown = after > before ? after - before : 0;
        EXPECT_LT(grown, 16 * kMiB) << sent / kMiB << " MiB of pings grew the server by " << grown / 1024
                                    << " KiB";
        EXPECT_TRUE(WaitForMetric(port, "velmora_closed_connections_total{cause=\"slow\"}", 1));
    }
};

TEST_F(HostileLimits, APingFloodThatIsNeverReadIsDroppedAsSlowOnARoomConnection) {
    StartServer();
    auto flooder = Client("flooder");
    ASSERT_EQ(flooder->CreateOrJoin("flooded").status, 200);
    RawConnection connection(port, flooder->Seat());
    ASSERT_TRUE(connection.Open());
    ExpectPingFloodHeld(connection);
}

TEST_F(HostileLimits, APingFloodThatIsNeverReadIsDroppedAsSlowOnThePushChannel) {
    config.pushAppId = "velmora";
    StartServer();
    // The first pings come in the same write as the upgrade request.
    std::string early;
    for (int i = 0; i < 64; ++i) ws::AppendMaskedFrame(early, ws::Opcode::Ping, std::string(125, 'e'), 0x99);
    auto connection = RawConnection::AtTarget(port, "/push/connect?app=velmora&device=flooder",
                                              Client("flooder")->Token(), early);
    ASSERT_TRUE(connection->Open());
    ExpectPingFloodHeld(*connection);
}

TEST_F(HostileLimits, AdvertPicturesNeverReadShareOneCopyAndTimeOut) {
    std::filesystem::path unit = loopback.dir / "ads" / "big";
    std::filesystem::create_directories(unit);
    std::ofstream(unit / "advert.json")
        << R"({"kind":"interstitial","title":"Big","seconds":5,"picture":"picture.png"})";
    std::ofstream(unit / "picture.png", std::ios::binary) << std::string(4 * kMiB - 4096, 'P');
    config.adsDir = (loopback.dir / "ads").string();
    config.maxConnectionsPerAddress = 400;
    config.httpTimeout = 3s;
    StartServer();

    constexpr int kReaders = 24;
    size_t before = ResidentBytes();
    std::vector<std::unique_ptr<Socket>> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.push_back(std::make_unique<Socket>(port, "127.0.0.1", 4096));
        ASSERT_TRUE(readers.back()->Connected());
        readers.back()->Send("GET /ads/big/image HTTP/1.1\r\nHost: velmora\r\n\r\n");
    }
    for (auto& reader : readers) ASSERT_TRUE(reader->Answered(5s));
    size_t after = ResidentBytes();
    size_t grown = after > before ? after - before : 0;
    EXPECT_LT(grown, 16 * kMiB) << kReaders << " readers of a 4 MiB picture grew the server by "
                                << grown / 1024 << " KiB";
    // Nobody reads: the answers time out and the connections go.
    EXPECT_TRUE(
        WaitForMetric(port, "velmora_closed_connections_total{cause=\"http_write_timeout\"}", kReaders));
}

TEST_F(HostileLimits, OneAddressCannotTakeEveryConnection) {
    config.maxConnectionsPerAddress = 8;  // of which 2 not yet in a room
    StartServer();
    std::vector<std::unique_ptr<TestClient>> players;
    std::vector<std::unique_ptr<RawConnection>> seated;
    for (int i = 0; i < 6; ++i) {
        players.push_back(Client("crowd" + std::to_string(i)));
        ASSERT_EQ(players.back()->CreateOrJoin("crowded").status, 200);
        seated.push_back(std::make_unique<RawConnection>(port, players.back()->Seat()));
        ASSERT_TRUE(seated.back()->Open()) << i;
    }
    Socket idle1(port), idle2(port);
    ASSERT_FALSE(idle1.ClosedByServer(300ms));
    ASSERT_FALSE(idle2.ClosedByServer(300ms));

    Socket ninth(port);
    EXPECT_TRUE(ninth.ClosedByServer(2s)) << "a ninth connection from one address";
    EXPECT_EQ(Socket(port, "127.0.0.2").StatusLine(kHealth), "HTTP/1.1 200 OK") << "another address";
    EXPECT_FALSE(seated.front()->ClosedByServer(100ms)) << "the players already in stay";
}

TEST_F(HostileLimits, ConnectionsNotInARoomGetAQuarterOfAnAddressesPlaces) {
    config.maxConnectionsPerAddress = 8;
    StartServer();
    {
        Socket idle1(port), idle2(port);
        ASSERT_FALSE(idle1.ClosedByServer(300ms));
        ASSERT_FALSE(idle2.ClosedByServer(300ms));
        Socket third(port);
        EXPECT_TRUE(third.ClosedByServer(2s));
        EXPECT_EQ(Socket(port, "127.0.0.2").StatusLine(kHealth), "HTTP/1.1 200 OK");
    }
    // Places given back are taken again.
    EXPECT_TRUE(WaitForMetric(port, "velmora_closed_connections_total{cause=\"unauthenticated_limit\"}", 1));
}

TEST_F(HostileLimits, ConnectionsNotInARoomGetAQuarterOfAllPlaces) {
    config.maxConnections = 8;
    StartServer();
    Socket idle1(port, "127.0.0.3"), idle2(port, "127.0.0.4");
    ASSERT_FALSE(idle1.ClosedByServer(300ms));
    ASSERT_FALSE(idle2.ClosedByServer(300ms));
    EXPECT_TRUE(Socket(port, "127.0.0.5").ClosedByServer(2s));
}

TEST_F(HostileLimits, ACloseFrameIsAnsweredWithItsCodeOnlyWhenAPeerMaySendIt) {
    struct Case {
        std::string payload;
        int answer;
    };
    auto code = [](uint16_t value) { return ws::ClosePayload(value, "bye"); };
    const Case cases[] = {
        {code(1000), 1000},
        {code(1001), 1001},
        {code(4000), 4000},
        {"", 1000},
        {code(1005), 1002},
        {code(1006), 1002},
        {code(1015), 1002},
        {code(999), 1002},
        {code(2999), 1002},
        {code(5000), 1002},
        {std::string(1, '\x03'), 1002},
    };
    StartServer();
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(i));
        auto client = Client("closer" + std::to_string(i++));
        ASSERT_EQ(client->CreateOrJoin("closing").status, 200);
        RawConnection connection(port, client->Seat());
        ASSERT_TRUE(connection.Open());
        connection.SendFrame(uint8_t(ws::Opcode::Close), c.payload);
        EXPECT_EQ(connection.CloseCode(), c.answer);
    }
}

TEST_F(HostileLimits, AFragmentedMessageOverTheLimitClosesWith1009) {
    config.maxFrameBytes = 4096;
    StartServer();
    auto client = Client("fragments");
    ASSERT_EQ(client->CreateOrJoin("fragmented").status, 200);
    RawConnection connection(port, client->Seat());
    ASSERT_TRUE(connection.Open());
    connection.SendFrame(uint8_t(ws::Opcode::Text), std::string(3000, 'a'), true, false);
    connection.SendFrame(uint8_t(ws::Opcode::Continuation), std::string(3000, 'b'));
    EXPECT_EQ(connection.CloseCode(), 1009);
}

TEST_F(HostileLimits, MalformedHttpIsAnsweredWith400) {
    StartServer();
    for (const char* request : {
             "GET / HTTP/1.1\r\nHost velmora\r\n\r\n",   // a field without a colon
             "GET / HTTP/7.2\r\nHost: velmora\r\n\r\n",  // no such version
             "POST /auth HTTP/1.1\r\nHost: velmora\r\nContent-Length: ten\r\n\r\n",  // a length not a number
             "G(T / HTTP/1.1\r\nHost: velmora\r\n\r\n",                              // not a method
             "POST /auth HTTP/1.1\r\nHost: velmora\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",  // a bad
                                                                                                  // chunk
         }) {
        SCOPED_TRACE(request);
        EXPECT_EQ(Socket(port).StatusLine(request), "HTTP/1.1 400 Bad Request");
    }
}

}  // namespace
}  // namespace Morvane::server::testing
