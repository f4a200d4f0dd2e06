// The shared room directory against a real redis-server the test starts: one owner per room however
// creates race, fencing by epoch after a take-over, leases, and the open listing read by pages.
#include "redis_directory.h"

#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <set>
#include <thread>

#include "redis_instance.h"

namespace Morvane::server::testing {
namespace {

class RedisDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string missing = RedisInstance::Missing(); !missing.empty()) GTEST_SKIP() << missing;
        std::string error;
        ASSERT_TRUE(redis.Start(error)) << error;
    }

    // A node's own connection, as each server process has.
    std::unique_ptr<RedisDirectory> Node() {
        // The same key prefix for all nodes makes them share one directory. EXPECT is used because
        // ASSERT can't return from a function that returns a value.
        std::string error;
        auto directory = RedisDirectory::Connect(redis.Url(), "velmora:", error);
        EXPECT_TRUE(directory) << error;
        return directory;
    }

    RedisInstance redis;
};

TEST_F(RedisDirectoryTest, CreatesRacingThroughManyNodesMakeOneOwner) {
    constexpr int kNodes = 6, kRooms = 50;
    std::vector<std::unique_ptr<RedisDirectory>> nodes;
    // One connection per thread, since a hiredis context must not be used by several threads at
    // once.
    for (int i = 0; i < kNodes; ++i) nodes.push_back(Node());
    std::vector<std::vector<RoomOwner>> seen(kNodes);
    std::vector<std::thread> threads;
    for (int i = 0; i < kNodes; ++i)
        threads.emplace_back([&, i] {
            for (int room = 0; room < kRooms; ++room) {
                auto owner = nodes[i]->Claim("R" + std::to_string(room), "n" + std::to_string(i));
                // Pushed even when the claim fails, so that seen[i][room] keeps its meaning. Each
                // thread writes only its own row, and the rows are read after the joins, so no
                // lock is needed.
                seen[i].push_back(owner.value_or(RoomOwner{}));
            }
        });
    for (auto& thread : threads) thread.join();

    std::set<std::string> owners;
    size_t owned = 0;
    for (int room = 0; room < kRooms; ++room) {
        for (int i = 0; i < kNodes; ++i) {
            EXPECT_EQ(seen[i][room].node, seen[0][room].node) << "room " << room << " through node " << i;
            // A losing claim returns the winner's entry and must not raise its epoch.
            EXPECT_EQ(seen[i][room].epoch, 1);
        }
        owners.insert(seen[0][room].node);
    }
    // The sizes are summed over all nodes: a room left in two sets would push the total above 50,
    // a lost one below it.
    for (int i = 0; i < kNodes; ++i) owned += nodes[0]->RoomsOf("n" + std::to_string(i)).value().size();
    EXPECT_EQ(owned, size_t(kRooms)) << "each room is in exactly one node's set";
}

TEST_F(RedisDirectoryTest, ARoomMovesOnlyFromANodeWithoutALeaseAndItsOldOwnerIsFencedOff) {
    auto a = Node(), b = Node();
    ASSERT_TRUE(a->RenewLease("a", std::chrono::seconds(3)));
    auto left = a->LeaseLeft("a");
    // A range, because some of the 3000 ms has already passed when the lease is read.
    EXPECT_GT(left.count(), 2000);
    EXPECT_LE(left.count(), 3000);
    RoomOwner first = a->Claim("ROOM", "a").value();
    ASSERT_EQ(a->List("ROOM", first, 1), DirectoryResult::Done);

    // A refused take-over isn't an error: it returns the owner that stays.
    EXPECT_EQ(b->TakeOver("ROOM", "b")->node, "a") << "a live owner keeps its room";
    ASSERT_TRUE(a->DropLease("a"));  // as when its lease expires
    EXPECT_EQ(b->LeaseLeft("a").count(), 0);
    RoomOwner moved = b->TakeOver("ROOM", "b").value();
    EXPECT_EQ(moved.node, "b");
    // The claim gave epoch 1 and the move adds one. This number is what tells the new owner's
    // writes from late ones of the old.
    EXPECT_EQ(moved.epoch, 2);
    EXPECT_EQ(b->TakeOver("ROOM", "b")->epoch, 2) << "taking over one's own room changes nothing";
    EXPECT_EQ(a->RoomsOf("a").value().size(), 0u);
    EXPECT_EQ(a->RoomsOf("b").value(), std::vector<std::string>{"ROOM"});

    // The old owner wakes up and writes as it was: refused, whatever it tries.
    EXPECT_EQ(a->Unlist("ROOM", first), DirectoryResult::Fenced);
    EXPECT_EQ(a->Remove("ROOM", first), DirectoryResult::Fenced);
    // The name now matches the owner, but epoch 1 is behind 2, so the name alone isn't enough to
    // write.
    EXPECT_EQ(a->List("ROOM", RoomOwner{"b", 1}, 1), DirectoryResult::Fenced) << "nor under the new name";
    // The listing made under the first owner survived both the take-over and the refused Unlist
    // and Remove.
    EXPECT_EQ(a->OpenRooms(0, 10).value(), std::vector<std::string>{"ROOM"});
    EXPECT_EQ(a->Owner("ROOM")->node, "b");

    EXPECT_EQ(b->Remove("ROOM", moved), DirectoryResult::Done);
    EXPECT_FALSE(b->Owner("ROOM"));
    EXPECT_TRUE(b->OpenRooms(0, 10).value().empty());
    EXPECT_FALSE(b->TakeOver("ROOM", "b")) << "a removed room is nobody's";
}

// Even i gets order 100 - i and odd i gets i: L100 has 100, L101 has 1, L102 has 98. With L100
// unlisted, L101 comes first and L102 last.
TEST_F(RedisDirectoryTest, TheOpenListingIsReadInPagesInCreationOrder) {
    auto node = Node();
    std::vector<RoomOwner> owners;
    for (int i = 0; i < 25; ++i) {
        std::string id = "L" + std::to_string(100 + i);
        owners.push_back(node->Claim(id, "n").value());
        // Listed out of order; the listing keeps the creation order.
        ASSERT_EQ(node->List(id, owners.back(), i % 2 ? i : 100 - i), DirectoryResult::Done);
    }
    ASSERT_EQ(node->Unlist("L100", owners[0]), DirectoryResult::Done) << "full or playing: off the list";

    std::vector<std::string> all;
    // The 24 rooms come as pages of 10, 10 and 4, and the short page ends the loop. An exact
    // multiple of 10 would end on an empty page.
    for (size_t offset = 0;; offset += 10) {
        auto page = node->OpenRooms(offset, 10).value();
        EXPECT_LE(page.size(), 10u);
        all.insert(all.end(), page.begin(), page.end());
        if (page.size() < 10) break;
    }
    ASSERT_EQ(all.size(), 24u);
    EXPECT_EQ(all.front(), "L101");  // order 1
    EXPECT_EQ(all.back(), "L102");   // order 98
    EXPECT_TRUE(node->OpenRooms(100, 10).value().empty());
    // Redis reads a range end of -1 as the last element, so a limit of zero must not turn into the
    // whole list.
    EXPECT_TRUE(node->OpenRooms(0, 0).value().empty());
}

TEST_F(RedisDirectoryTest, ANodeFindsRedisAgainAfterARestart) {
    auto node = Node();
    ASSERT_TRUE(node->Claim("ROOM", "n"));
    redis.Stop();
    // While Redis is away a claim yields no owner at all, and LastError tells why.
    EXPECT_FALSE(node->Claim("ROOM", "n"));
    EXPECT_FALSE(node->LastError().empty());
    ASSERT_TRUE(redis.Resume());
    // Had the old entry survived, this claim would have returned "n".
    EXPECT_EQ(node->Claim("ROOM", "m")->node, "m")
        << "the same connection is made again; Redis came back empty";
}

TEST_F(RedisDirectoryTest, APasswordAndADatabaseInTheUrlAreUsedFromTheFirstConnection) {
    auto admin = Node();
    // Written to database 0 before the password is set, to be looked for from database 3 later.
    ASSERT_TRUE(admin->Claim("OTHERDB", "n"));
    redisContext* raw = redisConnect("127.0.0.1", redis.Port());
    ASSERT_TRUE(raw && !raw->err);
    // Set on the running server, so connections made from here on must authenticate.
    freeReplyObject(redisCommand(raw, "CONFIG SET requirepass s3cret"));
    redisFree(raw);

    std::string error;
    auto refused = RedisDirectory::Connect(redis.Url(), "velmora:", error);
    EXPECT_FALSE(refused) << "no password";
    // The user name before the colon is left empty, and the path is the database number.
    std::string url = "redis://:s3cret@127.0.0.1:" + std::to_string(redis.Port()) + "/3";
    auto node = RedisDirectory::Connect(url, "velmora:", error);
    ASSERT_TRUE(node) << error;
    EXPECT_FALSE(node->Owner("OTHERDB")) << "database 3, not 0";
    ASSERT_TRUE(node->Claim("ROOM", "n"));
    EXPECT_EQ(node->Owner("ROOM")->node, "n");

    auto address = ParseRedisUrl(url).value();
    EXPECT_EQ(address.password, "s3cret");
    EXPECT_EQ(address.db, 3);
    // A database that isn't a number makes the whole URL invalid instead of falling back to 0.
    EXPECT_FALSE(ParseRedisUrl("redis://host:6379/x"));
}

}  // namespace
}  // namespace Morvane::server::testing
