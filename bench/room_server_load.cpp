// Load generator for velmora-server: N clients in rooms of ROOM_SIZE, each sending RATE "Chat" frames a
// second, which the server relays to every member of the room, the sender included. Measures deliveries
// per second, the relay latency from send to receipt (same process clock), and the server's CPU and
// memory from /proc. With --idle it only opens the connections and reports the server's memory per
// connection.
//
//   room_server_load --port 8080 --server-pid PID --clients 225 --room-size 45 --rate 5
//       --duration 10 --warmup 3 --threads 4
//   room_server_load --port 8080 --server-pid PID --idle 18000
//   room_server_load --port 8080 --server-pid PID --clients 900 --play 1 --duration 60   (each room's
//       creator starts its game and nobody chats: the node's Redis traffic of playing rooms)
//   room_server_load --port 8080,8081,8082 --server-pid PID1,PID2,PID3 ...   (several nodes: room r on
//       the (r mod n)th, the server's CPU and memory summed over them)
//
// The server must run with cheap password hashing (--password-ops 1 --password-memory 8192), since every
// client signs in. Loopback only.
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "websocket_frame.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
namespace ws = Morvane::server::ws;

namespace {

// The defaults make five rooms of 45. An idle count above zero takes the place of clients, and an
// empty serverPids leaves the CPU and memory figures at zero.
struct Options {
    std::vector<uint16_t> ports{8080};
    std::vector<int> serverPids;
    int clients = 225;
    int roomSize = 45;
    double rate = 1;
    double duration = 10;
    double warmup = 3;
    int threads = 4;
    int idle = 0;
    bool play = false;  // games played instead of Chat sent
    std::string prefix = "load";
};

// Counts from the steady clock's own epoch, so a value means something only against another from
// this clock. That holds here: the send time travels inside the message and comes back to the same
// process.
int64_t NowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Latencies to the microsecond, up to 1 s; slower ones share the last bucket.
struct Histogram {
    // One bucket per microsecond from 0 to 1,000,000, about 8 MB in all. Add takes no lock, so a
    // histogram belongs to one thread while clients run.
    std::vector<uint64_t> counts = std::vector<uint64_t>(1'000'001, 0);
    uint64_t total = 0;
    void Add(int64_t nanos) {
        // 1,234,567 ns lands in bucket 1234 and 3 s in the last one; a negative value counts as 0.
        int64_t micros = std::clamp<int64_t>(nanos / 1000, 0, int64_t(counts.size() - 1));
        ++counts[size_t(micros)];
        ++total;
    }
    // Relies on both having the same number of buckets, and on the threads that fill them having
    // ended.
    void Merge(const Histogram& other) {
        for (size_t i = 0; i < counts.size(); ++i) counts[i] += other.counts[i];
        total += other.total;
    }
    double PercentileMillis(double p) const {
        // Finds the first bucket where the running count passes the wanted rank: with 200 samples,
        // p 99 gives 198, so the 199th smallest decides. With no samples the sum never passes 0
        // and the result is 1000.001.
        uint64_t want = uint64_t(p / 100.0 * double(total)), seen = 0;
        for (size_t i = 0; i < counts.size(); ++i)
            if ((seen += counts[i]) > want) return double(i) / 1000.0;
        return double(counts.size()) / 1000.0;
    }
};

// One blocking HTTP/1.1 call with a JSON body on its own connection.
Json HttpPost(uint16_t port, const std::string& path, const Json& body, const std::string& token = "") {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    std::string text = body.dump();
    std::string request =
        "POST " + path +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\n";
    // The sign-in call has no token yet and goes out without this header.
    if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
    request += "Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
    asio::write(socket, asio::buffer(request));
    std::string answer;
    boost::system::error_code ec;
    // The request asks the server to close, so reading runs until the end of the stream. That end
    // is reported through ec, which is why it is not treated as a failure.
    asio::read(socket, asio::dynamic_buffer(answer), ec);
    size_t bodyAt = answer.find("\r\n\r\n");
    // A reply without a header end gives null, and a body that does not parse gives a discarded
    // value. Neither contains a key, so callers test for the key they need instead of a status.
    if (bodyAt == std::string::npos) return Json();
    return Json::parse(answer.substr(bodyAt + 4), nullptr, false);
}

// cpuSeconds grows over the life of the process and is useful as a difference between two samples,
// while rssMb is the memory at that moment.
struct ServerSample {
    double cpuSeconds = 0;
    double rssMb = 0;
};

// Gives zeros for a pid of 0 or less, or when the process has no readable stat line.
ServerSample SampleProcess(int pid) {
    ServerSample sample;
    if (pid <= 0) return sample;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last one.
    size_t close = line.rfind(')');
    if (close == std::string::npos) return sample;
    // Skipping the parenthesis and the space leaves the third field first, which is why the loop
    // starts at 3.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // The two fields are in clock ticks: at 100 ticks a second, 250 ticks are 2.5 s.
    sample.cpuSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The value is in kB; stod skips the blanks before the number and stops at the unit.
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) sample.rssMb = std::stod(line.substr(6)) / 1024.0;
    return sample;
}

// CPU may exceed one core's worth here, since the processes run side by side.
ServerSample SampleServer(const std::vector<int>& pids) {
    ServerSample all;
    for (int pid : pids) {
        ServerSample one = SampleProcess(pid);
        all.cpuSeconds += one.cpuSeconds;
        all.rssMb += one.rssMb;
    }
    return all;
}

// A comma-separated list of whole numbers.
template <class T>
std::vector<T> List(const std::string& text) {
    std::vector<T> values;
    std::stringstream parts(text);
    // "8080,8081" gives two values; a part that does not start with a number makes stoi throw.
    for (std::string part; std::getline(parts, part, ',');) values.push_back(T(std::stoi(part)));
    return values;
}

// One member: a raw WebSocket client that sends masked Chat frames and reads the relayed ones.
class LoadClient : public std::enable_shared_from_this<LoadClient> {
public:
    // Keeps references to the options, flag, histogram and counter, so these must outlive the
    // client. The histogram is the one of the thread that runs io.
    LoadClient(asio::io_context& io, std::string name, uint16_t port, const Options& options,
               std::atomic<bool>& measuring, Histogram& histogram, std::atomic<uint64_t>& received)
        : port(port),
          socket_(io),
          timer_(io),
          name_(std::move(name)),
          options_(options),
          measuring_(measuring),
          histogram_(histogram),
          received_(received) {}

    const uint16_t port;  // its room's node
    // Filled in by main: token from the sign-in, then seat, which Open puts into the request.
    std::string userId, token, seat;
    bool creator = false;
    const std::string& Name() const { return name_; }

    // Blocking: connect and upgrade, then announce.
    bool Open() {
        // Runs on the main thread before the io threads start, so blocking calls on the socket
        // meet no handler.
        boost::system::error_code ec;
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        if (ec) return false;
        // Without this, small frames could be held back to be joined, and the wait would show up
        // as relay latency.
        socket_.set_option(tcp::no_delay(true));
        std::string request =
            "GET /rooms/connect?seat=" + seat +
            " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        asio::write(socket_, asio::buffer(request), ec);
        std::string answer;
        // Reads one byte at a time so as not to take bytes past the blank line: frames sent right
        // behind the answer stay in the socket for OnRead.
        while (answer.find("\r\n\r\n") == std::string::npos && !ec) {
            char c;
            asio::read(socket_, asio::buffer(&c, 1), ec);
            answer.push_back(c);
        }
        if (ec || !answer.starts_with("HTTP/1.1 101")) return false;
        std::string join;
        // WebSocket requires frames from a client to be masked; a fixed mask is enough for this
        // load.
        ws::AppendMaskedFrame(join, ws::Opcode::Text,
                              Json{{"type", "JoinPlayer"}, {"args", {name_, "n", "1"}}}.dump(), 0x01020304);
        asio::write(socket_, asio::buffer(join), ec);
        // Must come before StartReading, which reads into the free part of this buffer. A frame
        // has to fit in it whole, because OnRead takes out complete frames only.
        in_.resize(64 * 1024);
        return !ec;
    }

    void StartReading() {
        // New bytes go behind the unfinished frame already held. The captured pointer keeps the
        // client alive while the read is pending; after an error no new read starts.
        socket_.async_read_some(asio::buffer(in_.data() + used_, in_.size() - used_),
                                [self = shared_from_this()](const boost::system::error_code& ec, size_t n) {
                                    if (!ec) self->OnRead(n);
                                });
    }

    void StartSending(Clock::duration phase) {
        // In play mode only a room's creator sends anything, a single StartParty, and the phase is
        // not used.
        if (options_.play) {
            if (!creator) return;
            // A second for the members' joins to land first.
            timer_.expires_after(std::chrono::seconds(1));
            timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
                if (ec) return;
                ws::AppendMaskedFrame(self->pending_, ws::Opcode::Text,
                                      Json{{"type", "StartParty"}, {"args", {self->name_}}}.dump(),
                                      0x0a0b0c0d);
                self->Flush();
            });
            return;
        }
        // Must run on the client's io thread, as Tick and Flush change state that has no lock.
        next_ = Clock::now() + phase;
        Tick();
    }

    // Called once the io threads have been joined, so no handler is using the socket or timer.
    void Stop() {
        boost::system::error_code ignored;
        timer_.cancel();
        socket_.close(ignored);
    }

private:
    void Tick() {
        // The timer waits for a fixed point in time, and next_ advances by whole periods, 200 ms
        // at rate 5. A late handler therefore does not lower the rate: the next send follows
        // sooner.
        timer_.expires_at(next_);
        timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (ec) return;
            self->next_ += std::chrono::nanoseconds(int64_t(1e9 / self->options_.rate));
            // The send time is taken when the timer fires, so waiting in pending_ behind an
            // earlier write counts towards the latency. It must stay the last argument, where
            // OnRead looks for it.
            std::string text = "{\"type\":\"Chat\",\"args\":[\"" + self->name_ + "\",\"n\",\"" +
                               std::to_string(NowNanos()) + "\"]}";
            ws::AppendMaskedFrame(self->pending_, ws::Opcode::Text, text, 0x0a0b0c0d);
            self->Flush();
            self->Tick();
        });
    }

    void Flush() {
        // Only one write may run at a time, or the bytes of two frames could mix on the socket.
        // Frames added meanwhile gather in pending_ and leave together in the next write.
        if (writing_ || pending_.empty()) return;
        // out_ must not change until the write completes, so new frames go into the other string.
        out_.swap(pending_);
        writing_ = true;
        asio::async_write(socket_, asio::buffer(out_),
                          [self = shared_from_this()](const boost::system::error_code& ec, size_t) {
                              self->writing_ = false;
                              // Has to come before the next Flush: its swap would otherwise put
                              // the bytes already sent back into pending_.
                              self->out_.clear();
                              if (!ec) self->Flush();
                          });
    }

    void OnRead(size_t n) {
        used_ += n;
        size_t at = 0;
        // One receipt time serves the frames of this read, so parsing the earlier ones does not
        // add to the latency of the later ones.
        int64_t now = NowNanos();
        bool counting = measuring_.load(std::memory_order_relaxed);
        uint64_t got = 0;
        while (true) {
            ws::Frame frame;
            size_t consumed = 0;
            uint16_t code;
            std::string error;
            auto status = ws::ParseFrame(std::string_view(in_.data() + at, used_ - at), false, 1 << 20, frame,
                                         consumed, code, error);
            // An unfinished frame ends the loop, and its bytes wait for the next read.
            if (status != ws::ParseStatus::Frame) break;
            at += consumed;
            // A ping is answered with its own payload, as the protocol asks, whether or not
            // measuring is on.
            if (frame.opcode == ws::Opcode::Ping) {
                ws::AppendMaskedFrame(pending_, ws::Opcode::Pong, frame.payload, 0x11223344);
                Flush();
                continue;
            }
            // {"args":["name","n","<nanos>"],"type":"Chat"}: the send time is the last text argument.
            const std::string& p = frame.payload;
            if (!counting || !p.ends_with("\"type\":\"Chat\"}")) continue;
            // With "load0","n","123" as arguments, end is the quote that closes 123 and start the
            // one that opens it, leaving 123 between them. A frame without this shape is skipped.
            size_t end = p.rfind("\"],");
            size_t start = end == std::string::npos ? end : p.rfind('"', end - 1);
            if (start == std::string::npos) continue;
            histogram_.Add(now - std::stoll(p.substr(start + 1, end - start - 1)));
            ++got;
        }
        // Added once per read instead of once per frame, which spares the counter that the threads
        // share.
        if (got) received_.fetch_add(got, std::memory_order_relaxed);
        // Moves the unfinished rest to the front, to make room behind it; memmove because the two
        // ranges may overlap.
        std::memmove(in_.data(), in_.data() + at, used_ - at);
        used_ -= at;
        StartReading();
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    std::string name_;
    // These references point at variables of main.
    const Options& options_;
    std::atomic<bool>& measuring_;
    Histogram& histogram_;
    std::atomic<uint64_t>& received_;
    // The first used_ bytes are received but not yet parsed.
    std::string in_;
    size_t used_ = 0;
    // Frames waiting for the next write, and those being written now. One thread runs the client's
    // handlers, so neither needs a lock.
    std::string pending_, out_;
    bool writing_ = false;
    Clock::time_point next_;
};

Options Parse(int argc, char** argv) {
    Options o;
    // Options come as pairs of key and value, so even a switch such as --play takes a value, and
    // only "1" turns it on.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i], value = argv[i + 1];
        if (key == "--port")
            o.ports = List<uint16_t>(value);
        else if (key == "--server-pid")
            o.serverPids = List<int>(value);
        else if (key == "--clients")
            o.clients = std::stoi(value);
        else if (key == "--room-size")
            o.roomSize = std::stoi(value);
        else if (key == "--rate")
            o.rate = std::stod(value);
        else if (key == "--duration")
            o.duration = std::min(std::stod(value), 60.0);
        else if (key == "--warmup")
            o.warmup = std::stod(value);
        else if (key == "--threads")
            o.threads = std::stoi(value);
        else if (key == "--idle")
            o.idle = std::stoi(value);
        else if (key == "--play")
            o.play = value == "1";
        else if (key == "--prefix")
            o.prefix = value;
        else {
            // An unknown key ends the program with code 2 before any connection is made.
            std::fprintf(stderr, "room_server_load: unknown option %s\n", key.c_str());
            std::exit(2);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = Parse(argc, argv);
    int count = options.idle > 0 ? options.idle : options.clients;
    std::atomic<bool> measuring{false};
    std::atomic<uint64_t> received{0};
    // One context per thread, held by pointer because an io_context cannot be moved.
    std::vector<std::unique_ptr<asio::io_context>> ios;
    // Sized once and never grown, so the references the clients hold stay valid.
    std::vector<Histogram> histograms(size_t(options.threads));
    for (int t = 0; t < options.threads; ++t) ios.push_back(std::make_unique<asio::io_context>(1));

    // Taken before the first sign-in, so the idle figure includes what signing in adds to the
    // server's memory.
    ServerSample before = SampleServer(options.serverPids);
    // Sign in, seat and connect every client, a thread per share; the first of each room creates it.
    std::vector<std::shared_ptr<LoadClient>> clients{size_t(count)};
    std::atomic<int> failures{0};
    // A room's members share one thread, so that a broadcast wakes one thread rather than all of them.
    auto threadOf = [&](int i) { return size_t((i / options.roomSize) % options.threads); };
    // With rooms of 45 and three ports, clients 0 to 44 go to the first port, 45 to 89 to the
    // second, and 135 to 179 to the first again.
    auto portOf = [&](int i) { return options.ports[size_t(i / options.roomSize) % options.ports.size()]; };
    auto setUp = [&](int t) {
        // Each worker takes every options.threads-th client, so no two write the same slot of
        // clients and the vector needs no lock.
        for (int i = t; i < count; i += options.threads) {
            auto client =
                std::make_shared<LoadClient>(*ios[threadOf(i)], options.prefix + std::to_string(i), portOf(i),
                                             options, measuring, histograms[threadOf(i)], received);
            Json auth =
                HttpPost(client->port, "/auth",
                         {{"gameId", "velmora"},
                          {"connection", "public"},
                          {"authentication",
                           {{"register", "true"}, {"username", client->Name()}, {"password", "load-pw1"}}}});
            // A failed sign-in leaves the slot null, and the later loops pass over it.
            if (!auth.contains("sessionToken")) {
                ++failures;
                continue;
            }
            client->token = auth["sessionToken"];
            clients[size_t(i)] = client;
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < options.threads; ++t) workers.emplace_back(setUp, t);
    // The seats below need the tokens, so sign-in has to be complete first.
    for (auto& w : workers) w.join();
    workers.clear();
    // Seats in room order, so that each room's creator is its first member.
    for (int i = 0; i < count; ++i) {
        auto& client = clients[size_t(i)];
        if (!client) continue;
        std::string room = options.prefix + "R" + std::to_string(i / options.roomSize);
        Json seat = HttpPost(client->port, "/rooms/create-or-join",
                             {{"roomId", room},
                              {"roomType", "Brisquel"},
                              {"roomData", {{"maxPlayers", std::to_string(options.roomSize)}}}},
                             client->token);
        if (!seat.contains("seat")) {
            ++failures;
            client.reset();
            continue;
        }
        client->seat = seat["seat"];
        // Marks the client that sends StartParty in play mode.
        client->creator = i % options.roomSize == 0;
        if (!client->Open()) {
            ++failures;
            client.reset();
            continue;
        }
        // Only queues the read, as nothing runs the contexts yet. It also gives run() something to
        // wait for when the threads start below.
        client->StartReading();
    }
    for (int t = 0; t < options.threads; ++t) workers.emplace_back([&, t] { ios[size_t(t)]->run(); });
    auto guards = std::vector<asio::executor_work_guard<asio::io_context::executor_type>>();
    for (auto& io : ios) guards.push_back(asio::make_work_guard(*io));
    int open = count - failures.load();

    if (options.idle > 0) {
        // Gives the server time to settle before its memory is read.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ServerSample after = SampleServer(options.serverPids);
        // The max avoids dividing by zero when no connection opened. Growing from 100 to 280 MB
        // over 18,000 connections is 10.24 KB each, which projects to 600 MB for 50,000.
        double perConnectionKb = (after.rssMb - before.rssMb) * 1024.0 / std::max(open, 1);
        std::printf(
            "{\"idle\": %d, \"failures\": %d, \"server_rss_mb_before\": %.1f, \"server_rss_mb_after\": %.1f, "
            "\"kb_per_connection\": %.2f, \"projected_50000_mb\": %.0f}\n",
            open, failures.load(), before.rssMb, after.rssMb, perConnectionKb,
            before.rssMb + perConnectionKb * 50000 / 1024.0);
    } else {
        // Each sender starts at its own phase within the first period, so the load is even.
        for (int i = 0; i < count; ++i)
            if (auto& client = clients[size_t(i)]) {
                // At rate 5 with 225 clients the period is 200 ms and the starts lie about 0.89 ms
                // apart.
                auto phase =
                    std::chrono::nanoseconds(int64_t(1e9 / options.rate * double(i) / double(count)));
                // Posted so that sending starts on the client's own thread, where its reads are
                // handled.
                asio::post(*ios[threadOf(i)], [client, phase] { client->StartSending(phase); });
            }
        // Sending has begun, but nothing is counted until measuring is set.
        std::this_thread::sleep_for(std::chrono::duration<double>(options.warmup));
        ServerSample start = SampleServer(options.serverPids);
        auto startTime = Clock::now();
        measuring = true;
        std::this_thread::sleep_for(std::chrono::duration<double>(options.duration));
        measuring = false;
        // Uses the time that really passed, since a sleep may last longer than asked.
        double elapsed = std::chrono::duration<double>(Clock::now() - startTime).count();
        ServerSample end = SampleServer(options.serverPids);
        uint64_t deliveries = received.load();
        for (size_t t = 0; t < ios.size(); ++t) asio::post(*ios[t], [] {});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Stopping and joining comes before the merge, because the threads write their histograms
        // without a lock.
        for (auto& io : ios) io->stop();
        for (auto& w : workers) w.join();
        workers.clear();
        Histogram all;
        for (auto& h : histograms) all.Merge(h);
        // Every message should reach a whole room: 225 clients at rate 5 in rooms of 45 make
        // 50,625 deliveries a second. Rooms that are not full fall short of this.
        double expected = double(open) * options.rate * options.roomSize;
        std::printf(
            "{\"server\": \"velmora\", \"nodes\": %zu, \"clients\": %d, \"room_size\": %d, \"rate\": %g, "
            "\"failures\": %d, "
            "\"expected_per_s\": %.0f, \"deliveries_per_s\": %.0f, \"p50_ms\": %.3f, \"p99_ms\": %.3f, "
            "\"server_cpu_pct\": %.0f, \"server_rss_mb\": %.1f}\n",
            options.ports.size(), open, options.roomSize, options.rate, failures.load(), expected,
            double(deliveries) / elapsed, all.PercentileMillis(50), all.PercentileMillis(99),
            100.0 * (end.cpuSeconds - start.cpuSeconds) / elapsed, end.rssMb);
    }
    // The idle branch arrives with its threads still running, so they are ended here; after a load
    // run workers is already empty.
    for (auto& io : ios) io->stop();
    for (auto& w : workers) w.join();
    for (auto& client : clients)
        if (client) client->Stop();
    return 0;
}
