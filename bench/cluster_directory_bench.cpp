// The Redis directory at a million players' scale: 20,000 listed rooms in a real redis-server of the
// bench's own on loopback. Measures a listing page as the server reads it (the page script, 100 rooms
// with their fields) and what each room costs Redis in memory, waiting and then playing.
#include <benchmark/benchmark.h>
#include <hiredis/hiredis.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/server/redis_instance.h"
#include "redis_directory.h"

namespace {

using Morvane::server::RedisDirectory;
using Morvane::server::RoomOwner;
using Morvane::server::testing::RedisInstance;

// Both memory figures divide by this count, and the random page offsets stop one page short of it.
constexpr int kRooms = 20000;
constexpr size_t kPage = 100;
constexpr int kKeptMessages = 70;  // a game of rooms of 45: the deck's commitment, 52 cards, claims
const std::string kNode = "n0123456789abcdef";

// Lets unique_ptr close the hiredis connection through redisFree, as the C library requires,
// instead of delete.
struct ContextFree {
    void operator()(redisContext* context) const { redisFree(context); }
};

// One redis-server for the whole run, with a raw connection to pipeline the fill through.
class Directory {
public:
    // Built on the first call and then shared, so both benchmarks talk to the same server and the
    // second finds the rooms the first one left there.
    static Directory& Get() {
        static Directory directory;
        return directory;
    }

    // Empty when the set-up worked. Both benchmarks test it before anything else, because
    // directory and raw may be null when it is set.
    std::string error;
    RedisInstance redis;
    // Used here to build commands, which then travel over raw. Both are declared after redis, so
    // they are destroyed before the server object they talk to.
    std::unique_ptr<RedisDirectory> directory;
    std::unique_ptr<redisContext, ContextFree> raw;

    // Runs the commands pipelined, a thousand at a time; false when one failed.
    bool Pipeline(const std::vector<std::vector<std::string>>& commands) {
        // Batches bound the replies waiting unread: the listing's 40,000 commands go out as 40
        // batches.
        for (size_t begin = 0; begin < commands.size(); begin += 1000) {
            size_t end = std::min(commands.size(), begin + 1000);
            for (size_t i = begin; i < end; ++i) Append(commands[i]);
            // The first redisGetReply sends what Append buffered. Replies come back in command
            // order, one per command, so this loop must read as many as were appended or a later
            // call would receive a leftover.
            for (size_t i = begin; i < end; ++i) {
                void* reply = nullptr;
                if (redisGetReply(raw.get(), &reply) != REDIS_OK) return false;
                // An error from Redis still arrives as REDIS_OK, with the failure shown only in
                // the reply's type.
                bool failed = static_cast<redisReply*>(reply)->type == REDIS_REPLY_ERROR;
                freeReplyObject(reply);
                if (failed) return false;
            }
        }
        return true;
    }

    // One round trip; the reply's element count, or -1 when it failed.
    long long RoundTrip(const std::vector<std::string>& command) {
        Append(command);
        void* reply = nullptr;
        if (redisGetReply(raw.get(), &reply) != REDIS_OK) return -1;
        auto* r = static_cast<redisReply*>(reply);
        // An error reply is not an array, so it gives -1 just like a broken connection.
        long long elements = r->type == REDIS_REPLY_ARRAY ? static_cast<long long>(r->elements) : -1;
        freeReplyObject(reply);
        return elements;
    }

    // Reads the figure out of the INFO text. The colon in the search keeps longer names such as
    // used_memory_human from matching, 12 is the length of "used_memory:", and stoll stops at the
    // line end. Gives -1 when the reply or the field is absent.
    long long UsedMemory() {
        auto* reply = static_cast<redisReply*>(redisCommand(raw.get(), "INFO memory"));
        long long used = -1;
        if (reply && reply->type == REDIS_REPLY_STRING) {
            std::string text(reply->str, reply->len);
            if (auto at = text.find("used_memory:"); at != std::string::npos)
                used = std::stoll(text.substr(at + 12));
        }
        if (reply) freeReplyObject(reply);
        return used;
    }

    // Gives ids of equal length, R100000 to R119999, so the key length does not vary between
    // rooms.
    static std::string RoomId(int i) { return "R" + std::to_string(100000 + i); }

private:
    // Reports failure through error instead of throwing, and stops at the first step that fails,
    // leaving the later members null.
    Directory() {
        if (std::string missing = RedisInstance::Missing(); !missing.empty()) {
            error = missing;
            return;
        }
        if (!redis.Start(error)) return;
        directory = RedisDirectory::Connect(redis.Url(), "velmora:", error);
        raw.reset(redisConnect("127.0.0.1", redis.Port()));
        // redisConnect usually returns a context even when connecting failed, with err set, so a
        // null check alone is not enough.
        if (!directory || !raw || raw->err) error = "cannot reach the bench's redis-server";
    }

    // Passes lengths along with pointers, so JSON with spaces and quotes goes through unparsed.
    // hiredis copies the arguments into its output buffer, so the local arrays may go once this
    // returns; nothing is sent yet.
    void Append(const std::vector<std::string>& command) {
        std::vector<const char*> argv;
        std::vector<size_t> sizes;
        for (const std::string& arg : command) {
            argv.push_back(arg.data());
            sizes.push_back(arg.size());
        }
        redisAppendCommandArgv(raw.get(), static_cast<int>(argv.size()), argv.data(), sizes.data());
    }
};

// A waiting room's data as the app publishes it.
std::string RoomData(int i) {
    return R"({"gameName":"Friday bingo )" + std::to_string(i) +
           R"(","cardsPerPlayer":2,"drawInterval":6000,"language":"en","visible":true})";
}

// A playing room's snapshot: 45 members, the deck order, salt and commitment.
std::string Snapshot(const std::string& id) {
    std::string members;
    for (int m = 0; m < 45; ++m)
        members += (m ? "," : "") + std::string(R"({"userId":"u)") + std::to_string(700000 + m) +
                   R"(","name":"player)" + std::to_string(m) + R"(","playerName":"Player )" +
                   std::to_string(m) + R"(","playerImage":"avatar-)" + std::to_string(m % 12) +
                   R"(","joinOrder":)" + std::to_string(m) + "}";
    std::string order;
    // 37 and 52 share no factor, so the order 0, 37, 22, 7... holds each card once.
    for (int c = 0; c < 52; ++c) order += (c ? "," : "") + std::to_string((c * 37) % 52);
    return R"({"room":")" + id + R"(","creator":"u700000","maxPlayers":45,"visible":true,"roomData":)" +
           RoomData(0) + R"(,"created":1799999999000,"started":1800000000000,"drawInterval":6000,"order":[)" +
           order + R"(],"salt":")" + std::string(32, 'a') + R"(","commitment":")" + std::string(64, 'c') +
           R"(","startedWith":45,"members":[)" + members + "]}";
}

std::vector<std::string> KeptMessages() {
    std::vector<std::string> log{R"({"type":"DeckCommit","commitment":")" + std::string(64, 'c') +
                                 R"(","cards":52,"interval":6000})"};
    // Uses the same card formula as Snapshot's order and steps by its 6000 interval from its start
    // time, so the log and the snapshot describe one game.
    for (int c = 0; c < 52; ++c)
        log.push_back(R"({"type":"Draw","index":)" + std::to_string(c) + R"(,"card":)" +
                      std::to_string((c * 37) % 52) + R"(,"at":)" +
                      std::to_string(1800000000000LL + c * 6000) + "}");
    // The log holds 53 messages here, so 17 claims bring it to 70; its growing size numbers them
    // 53 to 69.
    while (log.size() < kKeptMessages)
        log.push_back(R"({"type":"Claim","userId":"u7000)" + std::to_string(log.size()) +
                      R"(","kind":"line","index":31,"ok":true})");
    return log;
}

// The listing at 20,000 rooms: the server's page script at random offsets, one round trip each.
void BM_ListingPageAt20000Rooms(benchmark::State& state) {
    Directory& d = Directory::Get();
    if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
    // Taken before the fill, so the difference from the later reading is what the rooms added.
    long long empty = d.UsedMemory();
    std::vector<std::vector<std::string>> fill;
    for (int i = 0; i < kRooms; ++i) {
        // Claim precedes publish for the same room, and Redis runs one connection's commands in
        // order.
        fill.push_back(d.directory->ClaimCommand(Directory::RoomId(i), kNode));
        fill.push_back(d.directory->PublishCommand(Directory::RoomId(i), RoomOwner{kNode, 1}, true,
                                                   1800000000000LL + i, 45, i % 45, RoomData(i)));
    }
    if (!d.Pipeline(fill)) return state.SkipWithError("filling the directory failed");
    long long full = d.UsedMemory();

    // The fixed seed repeats the same offsets from run to run. The upper bound is inclusive:
    // offset 19,900 still leaves exactly 100 rooms.
    std::mt19937 random(26);
    std::uniform_int_distribution<size_t> offsets(0, kRooms - kPage);
    std::vector<double> millis;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        long long elements = d.RoundTrip(d.directory->PageCommand(offsets(random), kPage));
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // A full page is 400 elements, four per room. A failed call returns -1 and ends the run
        // here too.
        if (elements != static_cast<long long>(4 * kPage)) return state.SkipWithError("a short page");
    }
    std::sort(millis.begin(), millis.end());
    // With 5000 samples these are the sorted entries 2500 and 4950.
    state.counters["p50_ms"] = millis[millis.size() / 2];
    state.counters["p99_ms"] = millis[millis.size() * 99 / 100];
    state.counters["max_ms"] = millis.back();
    state.counters["bytes_per_waiting_room"] = double(full - empty) / kRooms;
}
// The fixed count spares the library its trial runs to find one, which would call the function,
// and so the fill, again.
BENCHMARK(BM_ListingPageAt20000Rooms)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// Every listed room starts its game: snapshot and the whole kept stream of a game, as a take-over reads.
void BM_MemoryPerPlayingRoom(benchmark::State& state) {
    Directory& d = Directory::Get();
    if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
    std::vector<std::string> log = KeptMessages();
    for (auto _ : state) {
        long long before = d.UsedMemory();
        // The commands are built in full before sending, each with its own snapshot and the same
        // log.
        std::vector<std::vector<std::string>> writes;
        for (int i = 0; i < kRooms; ++i) {
            std::string id = Directory::RoomId(i);
            writes.push_back(d.directory->SnapshotCommand(id, RoomOwner{kNode, 1}, Snapshot(id), log));
        }
        if (!d.Pipeline(writes)) return state.SkipWithError("writing the games failed");
        long long after = d.UsedMemory();
        // Only the growth since before, so what the rooms already took is left out; the next
        // counter is the server's whole memory.
        state.counters["snapshot_and_log_bytes_per_room"] = double(after - before) / kRooms;
        state.counters["used_memory_mb_at_20000_playing"] = double(after) / 1e6;
    }
}
// One pass only: a second would write over games already stored, and the growth would no longer be
// the cost of a first write.
BENCHMARK(BM_MemoryPerPlayingRoom)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
