/*
 * Holds an in-memory and a SQLite preference store to one contract: writes and deletes go into a
 * buffer that reads see at once, and only Save makes them last. Reopen plays the next run and
 * loses what was not saved. Further tests spoil or block the SQLite file and check that a damaged
 * one is moved aside with its side files, that one which merely cannot be used stays put, and that
 * ReadAll leaves the folder as it was. The captured log is shared, so tests clear it after their
 * preparation to count only the errors of the step they check.
 */
#include "platform/storage/pref_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/storage/memory_pref_store.h"
#include "platform/storage/sqlite_pref_store.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Values = std::map<std::string, PrefStore::Value>;

std::vector<std::string> ErrorLines() {
    std::vector<std::string> errors;
    for (const std::string& line : Log::Captured()) {
        // Searching backwards from position 0 can match only at the very start, so a line that
        // mentions the prefix further on is not counted.
        if (line.rfind("error: ", 0) == 0) errors.push_back(line);
    }
    return errors;
}

std::string ReadFile(const fs::path& path) {
    // Binary mode keeps the bytes as they are. A file that can't be opened reads as an empty
    // string, so a missing side file shows up as a difference from its earlier bytes.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs fixed SQL on a file through a connection of its own, as another program would.
void ExecSql(const fs::path& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    // The text is copied, the message freed and the connection closed before the assertion,
    // because a failed ASSERT returns at once. The message is null when the SQL succeeded.
    std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

// A set has its own order, so two listings compare equal whatever order the directory gives its
// entries in.
std::set<std::string> FileNames(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// A healthy store file of this many keys, written through the store itself.
void MakeStore(const fs::path& path, int keys) {
    SqlitePrefStore store(path.string());
    // Values of 200 bytes make the file grow over several pages: 100 keys hold 20000 bytes of
    // text, which the page damage and truncation cases rely on.
    for (int i = 0; i < keys; ++i) store.SetString("key" + std::to_string(i), std::string(200, 'v'));
    ASSERT_TRUE(store.Save());
}

// A scratch folder per test, and a log capture that starts empty.
class ScratchFolder {
protected:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "velmora-prefs-XXXXXX").string();
        // ASSERT can't be used in a constructor, so a failure is kept as an empty path. The SetUp
        // of each fixture checks for it, and the destructor then has nothing to remove.
        dir = mkdtemp(pattern.data()) ? pattern : "";
        Log::ClearCaptured();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!dir.empty()) fs::remove_all(dir, ignored);
    }
    fs::path PrefsPath() const { return dir / SqlitePrefStore::kFileName; }

    fs::path dir;
};

enum class StoreKind { Memory, Sqlite };

void PrintTo(const StoreKind& c, std::ostream* os) {
    *os << (c == StoreKind::Memory ? "Memory" : "Sqlite");
}

// The scratch folder is a base class, so its destructor runs after the store member is gone and
// the folder is removed only once the store has closed.
class PrefStoreTest : public ScratchFolder, public testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.empty());
        Reopen();
    }

    // Drops the store and its buffer and opens it again, as the next run of the game would.
    void Reopen() {
        if (GetParam() == StoreKind::Memory) {
            // The memory store has no file to come back to, so its committed values are copied out
            // before it is destroyed and given to the next one. Buffered values are not carried
            // over. On the first call there is no store yet and the new one starts empty.
            Values kept = memory ? memory->Committed() : Values{};
            store.reset();
            auto fresh = std::make_unique<MemoryPrefStore>(std::move(kept));
            // The reset above left this pointer dangling. It is set again before ownership moves
            // into the store, which is the owner throughout.
            memory = fresh.get();
            store = std::move(fresh);
        } else {
            // Without this reset the new store would be built, and would open the file, while the
            // old one still had it open.
            store.reset();
            store = std::make_unique<SqlitePrefStore>(PrefsPath().string());
        }
    }

    // Every Save() from now on fails.
    void BreakSaves() {
        // The pointer is null in the Sqlite runs, so it also tells which kind of store is under
        // test.
        if (memory) {
            memory->SetSavesFail(true);
        } else {
            // The table is dropped through a second connection, behind the store's back. It has to
            // exist by then, so tests call Commit before this; a new file gets its table only with
            // the first save.
            ExecSql(PrefsPath(), "DROP TABLE prefs");
        }
    }

    void Commit(const Values& values) {
        for (const auto& [key, value] : values) {
            if (const int* number = std::get_if<int>(&value)) {
                store->SetInt(key, *number);
            } else {
                store->SetString(key, std::get<std::string>(value));
            }
        }
        ASSERT_TRUE(store->Save());
    }

    std::unique_ptr<PrefStore> store;
    MemoryPrefStore* memory = nullptr;
};

INSTANTIATE_TEST_SUITE_P(BothStores, PrefStoreTest, testing::Values(StoreKind::Memory, StoreKind::Sqlite),
                         [](const testing::TestParamInfo<StoreKind>& info) {
                             return info.param == StoreKind::Memory ? "Memory" : "Sqlite";
                         });

TEST_P(PrefStoreTest, ValuesRoundTripAcrossReopen) {
    // "nul inside" is given its length of 3, since the literal alone would end at the zero byte
    // and leave just "a". The "quotes" text would break out of a statement if values were pasted
    // into the SQL, and the empty key has to work like any other.
    const Values values = {
        {"zero", 0},
        {"min", INT_MIN},
        {"max", INT_MAX},
        {"negative", -42},
        {"empty", std::string()},
        {"unicode", std::string("Ünïcødé ♠♥♦♣")},
        {"nul inside", std::string("a\0b", 3)},
        {"quotes", std::string("it's \"quoted\"'); DROP TABLE prefs; --")},
        {"long", std::string(100000, 'x')},
        {"", std::string("under the empty key")},
        {"key with 'quotes' and spaces", 7},
    };
    Commit(values);
    Reopen();

    EXPECT_EQ(store->All(), values);
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(store->HasKey(key));
        if (const int* number = std::get_if<int>(&value)) {
            // The default is chosen to differ from the stored number, 1 for a stored 0 and 0 for
            // the rest, so a read that fell back to the default can't pass.
            EXPECT_EQ(store->GetInt(key, *number == 0 ? 1 : 0), *number);
        } else {
            EXPECT_EQ(store->GetString(key, "default"), std::get<std::string>(value));
        }
    }
}

TEST_P(PrefStoreTest, BufferedWritesAreSeenAtOnceButKeptOnlyBySave) {
    store->SetInt("Coins", 5000);
    store->SetString("username", "Guest_123");
    EXPECT_EQ(store->GetInt("Coins"), 5000);
    EXPECT_EQ(store->GetString("username"), "Guest_123");
    Reopen();
    EXPECT_FALSE(store->HasKey("Coins"));
    EXPECT_FALSE(store->HasKey("username"));

    Commit({{"Coins", 5000}, {"username", std::string("Guest_123")}});
    Reopen();
    EXPECT_EQ(store->All(), (Values{{"Coins", 5000}, {"username", std::string("Guest_123")}}));
}

TEST_P(PrefStoreTest, BufferedDeletesAreLostWithoutSave) {
    const Values committed = {{"a", 1}, {"b", std::string("x")}};
    Commit(committed);
    store->DeleteKey("a");
    EXPECT_FALSE(store->HasKey("a"));
    store->DeleteAll();
    EXPECT_FALSE(store->HasKey("b"));
    Reopen();
    EXPECT_EQ(store->All(), committed);
}

TEST_P(PrefStoreTest, SettingOneKindReplacesTheOther) {
    Commit({{"sound", 1}});
    store->SetString("sound", "on");
    // A key has one value of one kind. Once it holds text, reading it as a number gives the
    // default -1, not the 1 stored earlier.
    EXPECT_EQ(store->GetInt("sound", -1), -1);
    EXPECT_EQ(store->GetString("sound"), "on");
    ASSERT_TRUE(store->Save());
    Reopen();
    EXPECT_EQ(store->GetInt("sound", -1), -1);
    EXPECT_EQ(store->GetString("sound"), "on");

    store->SetInt("sound", 0);
    EXPECT_EQ(store->GetString("sound", "default"), "default");
    ASSERT_TRUE(store->Save());
    Reopen();
    EXPECT_EQ(store->All(), (Values{{"sound", 0}}));
}

TEST_P(PrefStoreTest, MissingKeysAndOtherKindsReadAsTheDefault) {
    Commit({{"number", 3}, {"text", std::string("3")}});
    EXPECT_EQ(store->GetInt("absent"), 0);
    EXPECT_EQ(store->GetInt("absent", 7), 7);
    EXPECT_EQ(store->GetString("absent"), "");
    EXPECT_EQ(store->GetString("absent", "fallback"), "fallback");
    // Nothing is converted between kinds: the text "3" read as a number gives the default 9, not
    // 3.
    EXPECT_EQ(store->GetInt("text", 9), 9);
    EXPECT_EQ(store->GetString("number", "fallback"), "fallback");
    EXPECT_FALSE(store->HasKey("absent"));
}

TEST_P(PrefStoreTest, DeleteKeyRemovesOnlyThatKey) {
    Commit({{"a", 1}, {"b", 2}});
    store->DeleteKey("a");
    // Deleting a key that does not exist is allowed, and the save that follows still succeeds.
    store->DeleteKey("never there");
    EXPECT_FALSE(store->HasKey("a"));
    EXPECT_EQ(store->GetInt("a", -1), -1);
    ASSERT_TRUE(store->Save());
    Reopen();
    EXPECT_EQ(store->All(), (Values{{"b", 2}}));

    // The later write wins within one buffer.
    store->DeleteKey("b");
    store->SetInt("b", 3);
    ASSERT_TRUE(store->Save());
    Reopen();
    EXPECT_EQ(store->All(), (Values{{"b", 3}}));
}

TEST_P(PrefStoreTest, DeleteAllWipesCommittedAndEarlierBufferedKeys) {
    Commit({{"a", 1}, {"b", std::string("x")}});
    store->SetInt("c", 3);
    // Order within the buffer matters: "c" was set before this call and goes with the committed
    // "a" and "b", while "d" is set after it and stays.
    store->DeleteAll();
    store->SetInt("d", 4);
    EXPECT_EQ(store->All(), (Values{{"d", 4}}));
    ASSERT_TRUE(store->Save());
    Reopen();
    EXPECT_EQ(store->All(), (Values{{"d", 4}}));
}

TEST_P(PrefStoreTest, AllOverlaysTheBufferOnTheCommittedValues) {
    Commit({{"a", 1}, {"b", std::string("x")}, {"c", 3}});
    store->SetString("a", "one");
    store->DeleteKey("b");
    store->SetInt("d", 4);
    // "a" shows its buffered text, "b" is hidden by its buffered delete, "c" comes from the
    // committed values and "d" exists only in the buffer.
    EXPECT_EQ(store->All(), (Values{{"a", std::string("one")}, {"c", 3}, {"d", 4}}));
}

TEST_P(PrefStoreTest, FailedSaveReportsLogsAndKeepsTheBuffer) {
    Commit({{"a", 1}});
    BreakSaves();
    store->SetInt("a", 2);
    store->SetString("b", "x");

    EXPECT_FALSE(store->Save());
    EXPECT_EQ(ErrorLines().size(), 1u);
    // In the Sqlite run the table is gone by now, so these values can only come from memory. The
    // failed save must not have dropped them.
    EXPECT_EQ(store->All(), (Values{{"a", 2}, {"b", std::string("x")}}));
}

TEST_P(PrefStoreTest, SavingTroubleIsToldOnceWhileItLasts) {
    int told = 0;
    const int id = store->AddSaveTroubleListener([&] { ++told; });
    Commit({{"a", 1}});
    EXPECT_FALSE(store->SavesFailing());
    BreakSaves();
    // Three failures in a row give one call: the listener hears of the change from working to
    // failing, not of each failed save.
    for (int i = 0; i < 3; ++i) {
        store->SetInt("a", 2 + i);
        EXPECT_FALSE(store->Save());
    }
    EXPECT_TRUE(store->SavesFailing());
    EXPECT_EQ(told, 1);
    store->RemoveSaveTroubleListener(id);
    store->SetInt("a", 9);
    store->Save();
    EXPECT_EQ(told, 1);
}

TEST(MemoryPrefStoreTest, SavingThatWorksAgainEndsTheTroubleAndANewFailureIsToldAgain) {
    MemoryPrefStore store;
    int told = 0;
    store.AddSaveTroubleListener([&] { ++told; });
    store.SetSavesFail(true);
    store.SetInt("a", 1);
    EXPECT_FALSE(store.Save());
    // The save that works here ends the first spell of trouble, which is why the next failure is
    // told again and the count reaches 2.
    store.SetSavesFail(false);
    EXPECT_TRUE(store.Save());
    EXPECT_FALSE(store.SavesFailing());
    store.SetSavesFail(true);
    store.SetInt("a", 2);
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(told, 2);
}

TEST(MemoryPrefStoreTest, CommittedHoldsOnlySavedValues) {
    // Values passed to the constructor count as committed from the start.
    MemoryPrefStore store({{"a", 1}});
    store.SetInt("b", 2);
    EXPECT_EQ(store.Committed(), (Values{{"a", 1}}));
    store.SetSavesFail(true);
    // A failed save moves nothing into the committed values but leaves "b" in the buffer, so the
    // later save commits it without another SetInt.
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(store.Committed(), (Values{{"a", 1}}));
    store.SetSavesFail(false);
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(store.Committed(), (Values{{"a", 1}, {"b", 2}}));
}

class SqlitePrefStoreTest : public ScratchFolder, public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.empty()); }

    std::vector<fs::path> DamagedCopies() const {
        std::vector<fs::path> copies;
        // Eight digits, a T, six digits and a Z follow the word, with a number after a dash when
        // one is needed. The whole name has to match, so a copy's own side files, which end in
        // "-journal" or "-wal", are not counted as copies.
        static const std::regex kCopyName(R"(prefs\.sqlite3\.damaged-\d{8}T\d{6}Z(-\d+)?)");
        for (const std::string& name : FileNames(dir)) {
            if (std::regex_match(name, kCopyName)) copies.push_back(dir / name);
        }
        return copies;
    }
};

// A way to prepare the path before a store opens it. The name becomes part of the test's name, so
// it may hold only letters, digits and underscores.
struct Damage {
    const char* name;
    std::function<void(const fs::path&)> make;
};

// GoogleTest picks this up to describe a parameter; without it a failure would print the raw bytes
// of the struct.
void PrintTo(const Damage& c, std::ostream* os) {
    *os << c.name;
}

class SqlitePrefStoreDamageTest : public SqlitePrefStoreTest, public testing::WithParamInterface<Damage> {};

// Each entry leaves something the store must refuse as damaged. It may be no database at all, a
// readable database with the wrong tables or rows, or a store file whose pages are broken.
const Damage kDamages[] = {
    {"Garbage", [](const fs::path& path) { WriteFile(path, std::string(3000, '\x5a')); }},
    {"GarbageWithSideFile",
     [](const fs::path& path) {
         // SQLite would take files with these two suffixes for this database's own journal and
         // log, so they have to move aside together with it.
         WriteFile(path, "not a database");
         WriteFile(path.string() + "-journal", "a journal of some other file");
         WriteFile(path.string() + "-wal", "a log of some other file");
     }},
    {"ForeignTable",
     [](const fs::path& path) { ExecSql(path, "CREATE TABLE prefs(key TEXT PRIMARY KEY, value)"); }},
    {"ExtraTrigger",
     [](const fs::path& path) {
         MakeStore(path, 1);
         // The trigger empties the table after each insert, so a store that accepted this file
         // could save without an error and still lose the values.
         ExecSql(path, "CREATE TRIGGER spy AFTER INSERT ON prefs BEGIN DELETE FROM prefs; END");
     }},
    {"ValueOfBothKinds",
     [](const fs::path& path) {
         MakeStore(path, 1);
         // With checks switched off on this connection, a row can carry a number and a text at
         // once. Such a row has no single kind to be read as.
         ExecSql(path, "PRAGMA ignore_check_constraints = ON; INSERT INTO prefs VALUES ('both', 1, 'one')");
     }},
    {"OverwrittenPage",
     [](const fs::path& path) {
         MakeStore(path, 100);
         std::string bytes = ReadFile(path);
         // Makes sure the bytes from 4096 to 4159 lie inside the file. With pages of 4096 bytes
         // that is the start of the second page, where its header sits. Replacing 64 bytes by 64
         // keeps the file's length, so only the content is wrong.
         ASSERT_GT(bytes.size(), 8192u);
         bytes.replace(4096, 64, std::string(64, '\xff'));
         WriteFile(path, bytes);
     }},
    {"Truncated",
     [](const fs::path& path) {
         MakeStore(path, 100);
         // With pages of 4096 bytes the first one stays whole, header included, and the second is
         // cut off after 904 bytes.
         WriteFile(path, ReadFile(path).substr(0, 5000));
     }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, SqlitePrefStoreDamageTest, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

TEST_P(SqlitePrefStoreDamageTest, DamagedFileIsKeptAsideAndAFreshStoreWorks) {
    GetParam().make(PrefsPath());
    std::map<std::string, std::string> before;  // suffix after "prefs.sqlite3" -> bytes
    // The key is what follows the store's file name: nothing for the file itself, "-journal" for
    // its journal. Adding the same suffix to the copy's name later finds each side file beside its
    // copy.
    for (const std::string& name : FileNames(dir))
        before[name.substr(PrefsPath().filename().string().size())] = ReadFile(dir / name);
    // Some of the cases open a store of their own while preparing the file, so the log is cleared
    // before the open that counts.
    Log::ClearCaptured();

    {
        // The store lives in a scope of its own, so it is closed before the copies are examined
        // and the file is opened again.
        SqlitePrefStore store(PrefsPath().string());
        EXPECT_TRUE(store.All().empty());
        store.SetInt("Coins", 5000);
        EXPECT_TRUE(store.Save());
    }

    std::vector<fs::path> copies = DamagedCopies();
    ASSERT_EQ(copies.size(), 1u);
    for (const auto& [suffix, bytes] : before) {
        EXPECT_EQ(ReadFile(copies[0].string() + suffix), bytes) << "side file '" << suffix << "'";
    }
    std::vector<std::string> errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("damaged"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(copies[0].filename().string()), std::string::npos) << errors[0];

    SqlitePrefStore reopened(PrefsPath().string());
    EXPECT_EQ(reopened.All(), (Values{{"Coins", 5000}}));
    // The second open found a healthy file, so it added neither an error nor another copy.
    EXPECT_EQ(ErrorLines().size(), 1u);
    EXPECT_EQ(DamagedCopies().size(), 1u);
}

TEST_F(SqlitePrefStoreTest, EveryDamagedCopyIsKept) {
    for (const char* garbage : {"first garbage", "second garbage"}) {
        WriteFile(PrefsPath(), garbage);
        // Building the store is enough to move the garbage aside. Both rounds can fall within one
        // second and share a timestamp, so the names have to differ in some other way or the
        // second copy would replace the first.
        SqlitePrefStore store(PrefsPath().string());
    }
    std::set<std::string> kept;
    for (const fs::path& copy : DamagedCopies()) kept.insert(ReadFile(copy));
    EXPECT_EQ(kept, (std::set<std::string>{"first garbage", "second garbage"}));
}

TEST_F(SqlitePrefStoreTest, AStoreThatCantSaveLogsOnceNotAtEveryWrite) {
    MakeStore(PrefsPath(), 1);
    // The store opens while the table is still there, so the trouble starts at Save and not at
    // opening.
    SqlitePrefStore store(PrefsPath().string());
    ExecSql(PrefsPath(), "DROP TABLE prefs");
    Log::ClearCaptured();
    for (int i = 0; i < 5; ++i) {
        store.SetInt("Coins", i);
        EXPECT_FALSE(store.Save());
    }
    std::vector<std::string> errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("progress is not being saved"), std::string::npos) << errors[0];
    // This is the folder that holds the file, not the path of the file itself.
    EXPECT_EQ(store.Where(), dir.string());
}

// Failures that say nothing against the file: it stays where it is, untouched, and the run goes on in
// memory without saving.
class SqlitePrefStoreNotDamageTest : public SqlitePrefStoreTest,
                                     public testing::WithParamInterface<Damage> {};

// Opening a FIFO for reading normally waits for a writer, so the first case also shows that the
// store does not hang on one. A link that points at itself can't be resolved to any file.
const Damage kNotDamages[] = {
    {"Fifo", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
    {"Folder", [](const fs::path& path) { fs::create_directory(path); }},
    {"SymlinkLoop", [](const fs::path& path) { fs::create_symlink(path, path); }},
    {"JournalThatIsAFolder",
     [](const fs::path& path) {
         MakeStore(path, 3);
         // The database is healthy, but a folder occupies the name SQLite needs for its rollback
         // journal, so a write transaction can't go through.
         fs::create_directory(path.string() + "-journal");
     }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, SqlitePrefStoreNotDamageTest, testing::ValuesIn(kNotDamages),
                         [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

TEST_P(SqlitePrefStoreNotDamageTest, TheFileStaysWhereItIsAndSavesFail) {
    GetParam().make(PrefsPath());
    // Taken after the preparation, so the set includes whatever the case itself put there.
    const std::set<std::string> names = FileNames(dir);
    Log::ClearCaptured();
    {
        SqlitePrefStore store(PrefsPath().string());
        store.SetInt("Coins", 5000);
        EXPECT_FALSE(store.Save());
        // The second failure is there for the error count below, which must still be 1.
        store.SetInt("Coins", 6000);
        EXPECT_FALSE(store.Save());
        EXPECT_EQ(store.GetInt("Coins"), 6000);  // the run goes on in memory
        EXPECT_TRUE(store.SavesFailing());
    }
    EXPECT_EQ(FileNames(dir), names);
    EXPECT_TRUE(DamagedCopies().empty());
    std::vector<std::string> errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].find("damaged"), std::string::npos) << errors[0];
}

// A save killed after its journal was synced and some pages written: the file holds part of the new
// values, the journal the old pages. Made in a child process that stops without committing.
void LeaveHotJournal(const fs::path& path) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) _exit(2);
        // A tiny page cache spills changed pages into the file before the commit.
        sqlite3_exec(db, "PRAGMA cache_size = 1; BEGIN; UPDATE prefs SET text_value = 'torn';", nullptr,
                     nullptr, nullptr);
        _exit(0);  // no commit, no rollback, no close: as a kill would leave it
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child does not check that its update worked, so exit status 0 shows only that it opened
    // the file and reached its end. The caller has to check that a journal was left.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(SqlitePrefStoreTest, ReadAllOfAStoreKilledMidSaveShowsTheCommittedValuesAndChangesNothing) {
    MakeStore(PrefsPath(), 100);
    LeaveHotJournal(PrefsPath());
    const fs::path journal = PrefsPath().string() + "-journal";
    ASSERT_TRUE(fs::exists(journal));
    // Both files are read now because an ordinary open would roll the old pages back into the
    // database and remove the journal.
    const std::string bytes = ReadFile(PrefsPath()), journalBytes = ReadFile(journal);
    const std::set<std::string> names = FileNames(dir);

    std::optional<Values> values = SqlitePrefStore::ReadAll(PrefsPath().string());

    ASSERT_TRUE(values.has_value());
    ASSERT_EQ(values->size(), 100u);
    // A single "torn" value would mean that the spilled pages were read without regard to the
    // journal.
    for (const auto& [key, value] : *values) EXPECT_EQ(value, PrefStore::Value(std::string(200, 'v'))) << key;
    EXPECT_EQ(ReadFile(PrefsPath()), bytes);
    EXPECT_EQ(ReadFile(journal), journalBytes);
    EXPECT_EQ(FileNames(dir), names);

    // The next run rolls the journal back itself and finds the same values.
    EXPECT_EQ(SqlitePrefStore(PrefsPath().string()).All(), *values);
}

TEST_F(SqlitePrefStoreTest, CreatesAMissingDataFolder) {
    // Two levels of folders are missing here, so making just the last one would not be enough.
    const fs::path path = dir / "velmora" / "data" / SqlitePrefStore::kFileName;
    {
        SqlitePrefStore store(path.string());
        store.SetInt("AppOpen", 1);
        ASSERT_TRUE(store.Save());
    }
    EXPECT_EQ(SqlitePrefStore(path.string()).GetInt("AppOpen"), 1);
}

// SQLite counts the write transactions of a file in its header: the change counter, bytes 24 to 27.
uint32_t ChangeCounter(const fs::path& path) {
    const std::string bytes = ReadFile(path);
    // A missing or shorter file gives 0, which matches neither of the counts expected below.
    if (bytes.size() < 28) return 0;
    uint32_t counter = 0;
    // The counter is stored with its highest byte first: bytes 0, 0, 1, 2 give 1 * 256 + 2 = 258.
    // The cast to uint8_t matters where char is signed, since a byte of 128 or more would
    // otherwise turn negative and set the upper bits.
    for (int i = 24; i < 28; ++i) counter = counter << 8 | uint8_t(bytes[size_t(i)]);
    return counter;
}

// Each commit syncs the disk several times, and a start writes the whole profile back.
TEST_F(SqlitePrefStoreTest, ANewFileIsOneCommitAndWritingBackWhatIsStoredIsNone) {
    {
        SqlitePrefStore store(PrefsPath().string());
        store.SetInt("Coins", 5000);
        store.SetString("username", "Ann");
        ASSERT_TRUE(store.Save());
        EXPECT_EQ(ChangeCounter(PrefsPath()), 1u) << "the table comes in the first values' commit";
    }
    SqlitePrefStore store(PrefsPath().string());
    store.SetInt("Coins", 5000);
    store.SetString("username", "Ann");
    // Deleting a key that was never stored changes nothing either, so it must not cause a commit.
    store.DeleteKey("absent");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ChangeCounter(PrefsPath()), 1u) << "nothing changed";

    store.SetInt("Coins", 4000);
    // The name is written back unchanged next to a new number. The save is still one transaction,
    // so the counter goes from 1 to 2.
    store.SetString("username", "Ann");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ChangeCounter(PrefsPath()), 2u);
    EXPECT_EQ(SqlitePrefStore::ReadAll(PrefsPath().string()),
              (Values{{"Coins", 4000}, {"username", std::string("Ann")}}));
}

TEST_F(SqlitePrefStoreTest, ReadAllOfAnAbsentFileIsEmptyAndCreatesNothing) {
    std::optional<Values> values = SqlitePrefStore::ReadAll(PrefsPath().string());
    // No file counts as a successful read of nothing. An empty optional is kept for a file that is
    // there but can't be read.
    ASSERT_TRUE(values.has_value());
    EXPECT_TRUE(values->empty());
    EXPECT_TRUE(FileNames(dir).empty());
}

TEST_F(SqlitePrefStoreTest, ReadAllSeesCommittedValuesAndChangesNothing) {
    SqlitePrefStore store(PrefsPath().string());
    store.SetInt("Coins", 5000);
    store.SetString("username", "Ann");
    ASSERT_TRUE(store.Save());
    // This stays in the open store's buffer, so the values read from the file below must not
    // include it.
    store.SetInt("buffered", 1);
    const std::set<std::string> names = FileNames(dir);
    const std::string bytes = ReadFile(PrefsPath());
    // The time also catches a rewrite that puts back the very same bytes.
    const fs::file_time_type modified = fs::last_write_time(PrefsPath());

    std::optional<Values> values = SqlitePrefStore::ReadAll(PrefsPath().string());

    EXPECT_EQ(values, (Values{{"Coins", 5000}, {"username", std::string("Ann")}}));
    EXPECT_EQ(FileNames(dir), names);
    EXPECT_EQ(ReadFile(PrefsPath()), bytes);
    EXPECT_EQ(fs::last_write_time(PrefsPath()), modified);
}

TEST_P(SqlitePrefStoreDamageTest, ReadAllOfADamagedFileFailsAndLeavesItInPlace) {
    GetParam().make(PrefsPath());
    std::map<std::string, std::string> before;
    // The full names are the keys here, so comparing the two maps catches a file that was renamed,
    // added, removed or changed.
    for (const std::string& name : FileNames(dir)) before[name] = ReadFile(dir / name);
    Log::ClearCaptured();

    // Opening a store on such a file would move it aside. ReadAll only reports the failure,
    // through an empty optional and one error line.
    EXPECT_EQ(SqlitePrefStore::ReadAll(PrefsPath().string()), std::nullopt);

    std::map<std::string, std::string> after;
    for (const std::string& name : FileNames(dir)) after[name] = ReadFile(dir / name);
    EXPECT_EQ(after, before);
    EXPECT_EQ(ErrorLines().size(), 1u);
}

}  // namespace
}  // namespace engine
