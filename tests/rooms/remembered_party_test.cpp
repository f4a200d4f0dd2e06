/*
 * Saves a party to a JSON file and loads it back, then feeds the loader files it must refuse. Each
 * test works on the fixture's one path, in a directory made before it and removed after it. Load
 * answers with a party or with nothing, and the text in why separates a refused file from one that
 * is not there.
 */
#include "rooms/remembered_party.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace Morvane::testing {
namespace {

namespace fs = std::filesystem;

class RememberedPartyTest : public ::testing::Test {
protected:
    // The process id in the name keeps two runs at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("velmora-party-" + std::to_string(::getpid()));
    std::string path = (dir / "party.json").string();
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    // The stream is a temporary, so the text is flushed and the file closed before Load reads it.
    void Write(const std::string& text) { std::ofstream(path) << text; }
};

TEST_F(RememberedPartyTest, ARunningPartyComesBackAsItWasSaved) {
    RememberedParty party;
    party.room = "Ab3xYz";
    party.admin = true;
    party.stake = 6000;
    party.stakeTaken = true;
    party.players.resize(2);
    party.players[0].playerID = "dev-1";
    party.players[0].playerName = "Ann";
    party.players[0].playerImage = "3";
    // Each hand ends in its own kind's name, so hands swapped between kinds would not compare
    // equal below.
    for (Targets kind : kAllTargets) party.players[0].Hand(kind) = {"Heart_1", "Heart_2", TargetName(kind)};
    party.players[1].playerID = "dev-2";
    party.messages = {{"DeckCommit", {"ab12"}}, {"GameStart", {"dev-1", int32_t{6}}}, {"Card", {"Club_7"}}};
    ASSERT_TRUE(party.Save(path));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    std::string why;
    auto back = RememberedParty::Load(path, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->room, "Ab3xYz");
    EXPECT_TRUE(back->admin);
    EXPECT_EQ(back->stake, 6000);
    EXPECT_TRUE(back->stakeTaken);
    ASSERT_EQ(back->players.size(), 2u);
    for (Targets kind : kAllTargets) EXPECT_EQ(back->players[0].Hand(kind), party.players[0].Hand(kind));
    EXPECT_TRUE(back->players[1].TrailOrSet.empty());
    ASSERT_EQ(back->messages.size(), 3u);
    EXPECT_EQ(back->messages[1].type, "GameStart");
    EXPECT_EQ(std::get<int32_t>(back->messages[1].args[1]), 6);

    RememberedParty::Forget(path);
    EXPECT_FALSE(RememberedParty::Load(path, &why));
    EXPECT_TRUE(why.empty()) << "no file is no party, not an error";
}

TEST_F(RememberedPartyTest, AFileThatIsNotAPartyIsReportedNotTrusted) {
    // In turn: no JSON at all, a party without messages, a message argument of 1.5, and a text for
    // admin beside a message that has no args.
    const char* cases[] = {
        "not json",
        R"({"room":"R","admin":false,"stake":1,"stakeTaken":false,"players":[],"messages":[]})",
        R"({"room":"R","admin":false,"stake":1,"stakeTaken":false,"players":[],"messages":[{"type":"Card","args":[1.5]}]})",
        R"({"room":"R","admin":"yes","stake":1,"stakeTaken":false,"players":[],"messages":[{"type":"Card"}]})",
    };
    for (const char* text : cases) {
        Write(text);
        std::string why;
        EXPECT_FALSE(RememberedParty::Load(path, &why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

}  // namespace
}  // namespace Morvane::testing
