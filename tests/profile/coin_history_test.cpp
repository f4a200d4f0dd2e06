/*
 * Checks the coin ledger as live entries in the profile and as the JSON text stored under
 * "coinhistory". AddCoinHistory stamps an entry with the device's local time, keeps the ten latest
 * and commits the text. CoinHistoryToJson writes that text, CoinHistoryFromJson reads it back and
 * IsCoinHistoryJson tells whether a text is exactly what the writer would give. The reader either
 * refuses a text and leaves an empty list, or accepts it and keeps at most the newest ten.
 */
#include "profile/coin_history.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "profile/profile_fixture.h"

namespace Morvane::testing {
namespace {

using namespace std::chrono;

class CoinHistoryTest : public ProfileTest {};

TEST_F(CoinHistoryTest, EntriesAreStoredInTheLedgerForm) {
    auto& app = Launch();
    // FakeDevice's clock: 2026-01-15 12:00:00 UTC; the device sits two hours east of UTC.
    app.device->SetClock(sys_days{2026y / January / 15} + 12h, 120);
    Screen().AddCoinHistory(Actions::Play, 3000, TransactionType::Debit);
    // Adds 9 h, 1 min and 5 s. The first entry was made at 12:00 UTC, which is 2:00 PM two hours
    // east, so the second reads 11:01:05 PM.
    app.device->ShiftClock(9 * 3600 + 65);
    Screen().AddCoinHistory(Actions::GameWin, 4500, TransactionType::Credit);

    EXPECT_EQ(std::get<std::string>(app.Committed().at("coinhistory")),
              R"([{"date":"1/15/2026 2:00:00 PM","action":8,"coins":"3000","type":"Debit"},)"
              R"({"date":"1/15/2026 11:01:05 PM","action":6,"coins":"4500","type":"Credit"}])");
}

// Eleven entries of 100 to 1100 coins go in, one a minute from 12:00. The first drops out, so
// index 0 holds 200, which is (0 + 2) * 100, with the time 12:01, and the last holds 1100 with
// 12:10.
TEST_F(CoinHistoryTest, TheLedgerKeepsTheTenLatestOldestFirst) {
    auto& app = Launch();
    for (int i = 1; i <= 11; ++i) {
        Screen().AddCoinHistory(Actions::DailySpin, i * 100, TransactionType::Credit);
        app.device->ShiftClock(60);
    }
    const auto& ledger = app.Profile().coinHistory;
    ASSERT_EQ(ledger.size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(ledger[i].coins, std::to_string((i + 2) * 100));
    EXPECT_EQ(ledger.front().date, "1/15/2026 12:01:00 PM");
    EXPECT_EQ(ledger.back().date, "1/15/2026 12:10:00 PM");

    std::vector<CoinHistory> stored;
    ASSERT_TRUE(CoinHistoryFromJson(std::get<std::string>(app.Committed().at("coinhistory")), stored));
    // Comparing the lists as JSON text covers all four fields at once.
    EXPECT_EQ(CoinHistoryToJson(stored), CoinHistoryToJson(ledger));
}

TEST(CoinHistoryJson, TextsUseStandardEscapesAndReadBack) {
    std::vector<CoinHistory> list{{"say \"hi\"\\ \n\t é", Actions::Party, "120", "Debit"},
                                  {"", Actions::FreeVideo, "0", "Credit"}};
    std::string json = CoinHistoryToJson(list);
    EXPECT_EQ(json, R"([{"date":"say \"hi\"\\ \n\t é","action":9,"coins":"120","type":"Debit"},)"
                    R"({"date":"","action":2,"coins":"0","type":"Credit"}])");
    std::vector<CoinHistory> back;
    ASSERT_TRUE(CoinHistoryFromJson(json, back));
    EXPECT_EQ(CoinHistoryToJson(back), json);
    EXPECT_EQ(CoinHistoryToJson({}), "[]");
}

// Stored ledgers written by earlier builds came from the JSON library: the hand-written text must be
// the same bytes for every kind of text, bad UTF-8 included.
TEST(CoinHistoryJson, TheLedgerTextIsTheJsonLibrarysBytes) {
    // Each text is used as date, coins and type alike, so the three are held to the same escaping.
    // The last one is a three-byte character without its third byte.
    const std::pair<const char*, const char*> texts[] = {{"date", "12/23/2026 7:34:12 PM"},
                                                         {"empty", ""},
                                                         {"quote and backslash", "quote \" back \\ slash"},
                                                         {"controls", "\x01\x1f\x7f controls"},
                                                         {"accents and symbols", "caf\xc3\xa9 \xe2\x9c\x93"},
                                                         {"bad bytes", "bad \xff\xfe utf-8"},
                                                         {"cut sequence", "cut \xe2\x9c"}};
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        std::vector<CoinHistory> list{{text, Actions::GameWin, text, text},
                                      {"x", Actions::Play, "1", "Debit"}};
        // The ordered kind keeps members as they were added; the plain one would sort them and put
        // action before date.
        nlohmann::ordered_json library = nlohmann::ordered_json::array();
        for (const CoinHistory& e : list)
            library.push_back(
                {{"date", e.date}, {"action", int32_t(e.action)}, {"coins", e.coins}, {"type", e.type}});
        // No indentation, and characters outside ASCII stay as they are. The replace handler turns
        // bad bytes into U+FFFD, where the default one would throw.
        EXPECT_EQ(CoinHistoryToJson(list),
                  library.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }
}

// The autoplay report asks whether the stored text is the profile's own writing without writing it
// again: only the very bytes count, awkward texts included.
TEST(CoinHistoryJson, AStoredTextIsKnownAsTheLedgersOwnWritingByItsBytesAlone) {
    const std::vector<CoinHistory> list{{"12/23/2026 7:34:12 PM", Actions::Play, "3000", "Debit"},
                                        {"caf\xc3\xa9 \"q\" \xff", Actions::GameWin, "4500", "Credit"}};
    const std::string own = CoinHistoryToJson(list);
    // The text with one byte changed turns 4500 into 5500 and keeps its length, so comparing
    // lengths alone would not tell it apart.
    const std::pair<const char*, std::string> others[] = {
        {"empty", ""},
        {"cut short", own.substr(0, own.size() - 1)},
        {"one byte more", own + " "},
        {"one byte changed", std::string(own).replace(own.find("4500"), 1, "5")},
        {"spaced as another writer would", nlohmann::ordered_json::parse(own).dump(1)},
        {"empty list", "[]"},
    };
    EXPECT_TRUE(IsCoinHistoryJson(list, own));
    EXPECT_TRUE(IsCoinHistoryJson({}, "[]"));
    for (const auto& [name, text] : others) EXPECT_FALSE(IsCoinHistoryJson(list, text)) << name;
}

TEST(CoinHistoryJson, UnreadableTextsAreRejected) {
    const char* damaged[] = {
        "",
        "{}",
        "[1]",
        R"([{"date":"x","action":8,"coins":"3000","type":"Debit"})",
        R"([{"action":"8"}])",
        R"([{"coins":3000}])",
        R"([{"type":null}])",
        R"([{"action":99999999999}])",
    };
    for (const char* text : damaged) {
        // The list starts with an entry in it, which shows that a refusal also clears what was
        // there before.
        std::vector<CoinHistory> out{{"kept?", Actions::Play, "1", "Debit"}};
        EXPECT_FALSE(CoinHistoryFromJson(text, out)) << text;
        EXPECT_TRUE(out.empty()) << text;
    }
}

// A member the ledger does not know is passed over. A missing action reads as CoinsStore, the one
// with value 0.
TEST(CoinHistoryJson, MissingMembersKeepTheirDefaults) {
    std::vector<CoinHistory> out;
    ASSERT_TRUE(CoinHistoryFromJson(R"([{"coins":"50","extra":true}])", out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].coins, "50");
    EXPECT_EQ(out[0].action, Actions::CoinsStore);
    EXPECT_EQ(out[0].date, "");
}

// Of 25 entries the oldest 15 are left out, so the list runs from d16 to d25.
TEST(CoinHistoryJson, AnOversizedLedgerReadsAsItsNewestTen) {
    std::vector<CoinHistory> stored;
    for (int i = 1; i <= 25; ++i) stored.push_back({"d" + std::to_string(i), Actions::Play, "1", "Debit"});
    std::vector<CoinHistory> read;
    ASSERT_TRUE(CoinHistoryFromJson(CoinHistoryToJson(stored), read));
    ASSERT_EQ(read.size(), 10u);
    EXPECT_EQ(read.front().date, "d16");
    EXPECT_EQ(read.back().date, "d25");
}

TEST(CoinHistoryJson, BadUtf8IsWrittenAsReplacementCharacters) {
    // The two bad bytes become one replacement character each, and so does the lone lead byte
    // after 3000.
    std::string json = CoinHistoryToJson({{"bad \xff\xfe end", Actions::Play, "3000\xc3", "Debit"}});
    std::vector<CoinHistory> back;
    ASSERT_TRUE(CoinHistoryFromJson(json, back));
    EXPECT_EQ(back.at(0).date, "bad \uFFFD\uFFFD end");
    EXPECT_EQ(back.at(0).coins, "3000\uFFFD");
}

// The ledger stores an action as its number, Play as 8 for example, so changing the order of the
// values would give stored entries another meaning.
TEST(CoinHistoryNames, ActionNamesFollowTheirValues) {
    const char* names[] = {"CoinsStore",  "ChipsStore", "FreeVideo", "DailyBonus", "DailySpin",
                           "Achievement", "GameWin",    "GameLose",  "Play",       "Party"};
    for (int v = 0; v < 10; ++v) EXPECT_STREQ(ActionsName(Actions(v)), names[v]);
    EXPECT_STREQ(TransactionTypeName(TransactionType::Credit), "Credit");
    EXPECT_STREQ(TransactionTypeName(TransactionType::Debit), "Debit");
}

}  // namespace
}  // namespace Morvane::testing
