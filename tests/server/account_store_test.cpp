// The account stores, each against its real database: a SQLite file, and a PostgreSQL 15 the test starts.
// One table of cases runs over both, since the server must answer the same whichever keeps its accounts.
#include "account_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>

#include "accounts.h"
#include "postgres_instance.h"

namespace Morvane::server::testing {
namespace {

// The parameter of the shared cases: which database a run of them uses.
enum class Kind { Sqlite, Postgres };

const char* KindName(Kind kind) {
    return kind == Kind::Sqlite ? "Sqlite" : "Postgres";
}
// GoogleTest finds this by argument lookup and prints the name in its messages in place of the raw
// value.
void PrintTo(Kind kind, std::ostream* out) {
    *out << KindName(kind);
}

// One PostgreSQL for the whole binary, started on first use: initdb and a start take about half a second.
PostgresInstance* SharedPostgres(std::string& skip) {
    // The statics hold the outcome for the whole run: the server once it is up, or the reason why
    // it is not.
    static std::string missing = PostgresInstance::Missing();
    static std::unique_ptr<PostgresInstance> instance;
    static std::string failure;
    if (!missing.empty()) {
        skip = missing;
        return nullptr;
    }
    // A failed start leaves its text in failure, which keeps later tests from trying again. They
    // get null and the same reason.
    if (!instance && failure.empty()) {
        instance = std::make_unique<PostgresInstance>();
        if (!instance->Start(failure)) instance.reset();
    }
    skip = failure;
    return instance.get();
}

// Every field follows from the name, so a test can state what it expects: ada has the id u-ada and
// the hash hash-of-ada.
StoredUser User(const std::string& name) {
    return {"u-" + name, name, "hash-of-" + name, 1700000000};
}

// Gives each test an empty database of the kind under test and an open store on it.
class AccountStoreTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        // Counts over all tests of the process, so no two share a database. With the process id in
        // the file name, two runs at once stay apart as well.
        static int databases = 0;
        if (GetParam() == Kind::Sqlite) {
            file_ = std::filesystem::temp_directory_path() / ("velmora-store-" + std::to_string(::getpid()) +
                                                              "-" + std::to_string(++databases) + ".sqlite3");
            // A former process may have had the same id and left its file, whose accounts would
            // break the first AddUser.
            std::filesystem::remove(file_);
            location_ = file_.string();
        } else {
            std::string skip;
            postgres_ = SharedPostgres(skip);
            if (!postgres_) {
                // A machine without PostgreSQL skips these tests, but one that has it and can't
                // start it fails them, so a broken start doesn't pass as a skip.
                if (PostgresInstance::Missing().empty()) FAIL() << skip;
                GTEST_SKIP() << skip;
            }
            location_ = postgres_->NewDatabase("store" + std::to_string(++databases));
        }
        store_ = Open();
        ASSERT_TRUE(store_);
    }
    void TearDown() override {
        // The store is closed before its files are removed. SQLite may keep a -wal and a -shm file
        // beside the database, and the error code keeps a missing one from throwing.
        store_.reset();
        std::error_code ec;
        if (!file_.empty())
            for (const char* suffix : {"", "-wal", "-shm"})
                std::filesystem::remove(file_.string() + suffix, ec);
    }

    // Opens whatever location_ names, so a second call reaches the same database as the first.
    // SetUp and the reopening test both rely on that.
    std::unique_ptr<AccountStore> Open() {
        std::string error;
        auto store = GetParam() == Kind::Sqlite ? OpenSqliteAccountStore(location_, error)
                                                : OpenPostgresAccountStore(location_, error);
        EXPECT_TRUE(store) << error;
        return store;
    }

    std::unique_ptr<AccountStore> store_;
    // Not owned: the instance belongs to SharedPostgres and serves the later tests too.
    PostgresInstance* postgres_ = nullptr;
    std::filesystem::path file_;
    std::string location_;
};

TEST_P(AccountStoreTest, ANameIsRegisteredOnce) {
    EXPECT_EQ(store_->AddUser(User("ada")), StoreResult::Stored);
    // The second user differs in its id, so only the name can cause the refusal. The lookup then
    // shows that the first entry was not overwritten.
    StoredUser other = User("ada");
    other.userId = "u-other";
    EXPECT_EQ(store_->AddUser(other), StoreResult::Exists);

    UserLookup found = store_->FindUser("ada");
    ASSERT_TRUE(found.user);
    EXPECT_EQ(found.user->userId, "u-ada");
    EXPECT_EQ(found.user->passwordHash, "hash-of-ada");
    EXPECT_EQ(found.user->created, 1700000000);

    UserLookup unknown = store_->FindUser("bob");
    EXPECT_FALSE(unknown.user);
    EXPECT_FALSE(unknown.Failed()) << "an unknown name is not a failure";
}

TEST_P(AccountStoreTest, ASessionLastsUntilItExpiresOrIsDropped) {
    ASSERT_EQ(store_->AddUser(User("ada")), StoreResult::Stored);
    ASSERT_EQ(store_->AddSession("t1", "u-ada", 1000), StoreResult::Stored);
    ASSERT_EQ(store_->AddSession("t2", "u-ada", 2000), StoreResult::Stored);

    struct Case {
        const char* token;
        int64_t now;
        bool valid;
    };
    // The expiry time itself is already too late: t1 ends at 1000, so it is valid at 999 and not
    // at 1000. At 1500 t2, which ends at 2000, still is.
    for (Case c : {Case{"t1", 999, true}, Case{"t1", 1000, false}, Case{"t2", 1500, true},
                   Case{"unknown", 0, false}}) {
        UserLookup found = store_->FindSession(c.token, c.now);
        EXPECT_EQ(bool(found.user), c.valid) << c.token << " at " << c.now;
        EXPECT_FALSE(found.Failed());
        if (found.user) {
            EXPECT_EQ(found.user->name, "ada");
        }
    }

    store_->DropExpiredSessions(1500);
    // Asked at time 0, when an expiry of 1000 would still lie ahead, so a missing t1 must have
    // been deleted and not merely judged expired.
    EXPECT_FALSE(store_->FindSession("t1", 0).user) << "expired sessions are gone";
    EXPECT_TRUE(store_->FindSession("t2", 0).user) << "live ones stay";
    EXPECT_EQ(store_->DropSession("t2"), StoreResult::Stored);
    EXPECT_FALSE(store_->FindSession("t2", 0).user);
    EXPECT_EQ(store_->DropSession("t2"), StoreResult::Stored) << "dropping twice is no failure";
}

TEST_P(AccountStoreTest, ATokenStoredAgainBelongsToItsLastUser) {
    ASSERT_EQ(store_->AddUser(User("ada")), StoreResult::Stored);
    ASSERT_EQ(store_->AddUser(User("bob")), StoreResult::Stored);
    ASSERT_EQ(store_->AddSession("t", "u-ada", 1000), StoreResult::Stored);
    // The second call replaces the expiry along with the user. At 2000 the first expiry of 1000
    // has passed, so finding bob shows that 3000 was stored.
    ASSERT_EQ(store_->AddSession("t", "u-bob", 3000), StoreResult::Stored);
    UserLookup found = store_->FindSession("t", 2000);
    ASSERT_TRUE(found.user);
    EXPECT_EQ(found.user->name, "bob");
}

TEST_P(AccountStoreTest, ANewPasswordEndsEverySessionButTheOneThatSetIt) {
    ASSERT_EQ(store_->AddUser(User("ada")), StoreResult::Stored);
    ASSERT_EQ(store_->AddUser(User("bob")), StoreResult::Stored);
    for (const char* token : {"keep", "old1", "old2"})
        ASSERT_EQ(store_->AddSession(token, "u-ada", 9000), StoreResult::Stored);
    ASSERT_EQ(store_->AddSession("bobs", "u-bob", 9000), StoreResult::Stored);

    // The last argument is the token to spare. All of ada's other sessions end, so whoever signed
    // in with the old password has to sign in again.
    EXPECT_EQ(store_->SetPassword("u-ada", "new-hash", "keep"), StoreResult::Stored);
    EXPECT_EQ(store_->FindUser("ada").user->passwordHash, "new-hash");
    EXPECT_TRUE(store_->FindSession("keep", 0).user);
    EXPECT_FALSE(store_->FindSession("old1", 0).user);
    EXPECT_FALSE(store_->FindSession("old2", 0).user);
    EXPECT_TRUE(store_->FindSession("bobs", 0).user) << "another user's sessions are untouched";
    EXPECT_EQ(store_->FindUser("bob").user->passwordHash, "hash-of-bob");
}

TEST_P(AccountStoreTest, AccountsOutliveTheStoreAndOpeningAgainKeepsThem) {
    ASSERT_EQ(store_->AddUser(User("ada")), StoreResult::Stored);
    ASSERT_EQ(store_->AddSession("t", "u-ada", 9000), StoreResult::Stored);
    // Closed before it is opened again, so the second store can only know what the database kept.
    store_.reset();
    store_ = Open();
    ASSERT_TRUE(store_);
    EXPECT_TRUE(store_->FindUser("ada").user);
    EXPECT_TRUE(store_->FindSession("t", 0).user);
}

// Runs each case once per kind, with the kind's name at the end of the test's name, as in
// ANameIsRegisteredOnce/Sqlite.
INSTANTIATE_TEST_SUITE_P(Stores, AccountStoreTest, ::testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const ::testing::TestParamInfo<Kind>& info) { return KindName(info.param); });

// PostgreSQL alone: a database server that goes away and comes back, which a file doesn't do.
class PostgresOutageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests need no check of
        // their own.
        if (std::string missing = PostgresInstance::Missing(); !missing.empty()) GTEST_SKIP() << missing;
        std::string error;
        ASSERT_TRUE(postgres.Start(error)) << error;
        url = postgres.NewDatabase("outage");
        store = OpenPostgresAccountStore(url, error);
        ASSERT_TRUE(store) << error;
    }

    PostgresInstance postgres;  // its own, since it is stopped
    std::string url;
    // Declared after postgres and so destroyed before it: the store closes its connection while
    // the server object still exists.
    std::unique_ptr<AccountStore> store;
};

TEST_F(PostgresOutageTest, CallsAnswerUnavailableWhileItIsDownAndWorkAgainWhenItIsBack) {
    ASSERT_EQ(store->AddUser(User("ada")), StoreResult::Stored);
    postgres.Stop();

    UserLookup lookup = store->FindUser("ada");
    // Unavailable is told apart from an empty lookup, because a caller that took it for an unknown
    // name might register that name again.
    EXPECT_EQ(lookup.result, StoreResult::Unavailable)
        << "a name is not unknown because the database is down";
    EXPECT_FALSE(lookup.user);
    EXPECT_EQ(store->FindSession("t", 0).result, StoreResult::Unavailable);
    EXPECT_EQ(store->AddUser(User("bob")), StoreResult::Unavailable);
    EXPECT_EQ(store->AddSession("t", "u-ada", 9000), StoreResult::Unavailable);
    EXPECT_FALSE(store->LastError().empty());
    EXPECT_EQ(store->LastError().find("velmora@"), std::string::npos) << "the URL is not in the error";

    // The store is not reopened here. The two calls that follow go through the object that saw the
    // outage.
    ASSERT_TRUE(postgres.Resume());
    EXPECT_TRUE(store->FindUser("ada").user) << "the same store reconnects by itself";
    EXPECT_EQ(store->AddUser(User("bob")), StoreResult::Stored);
}

TEST_F(PostgresOutageTest, ADatabaseOfANewerSchemaIsNotOpened) {
    store.reset();
    // Adds version 999 to the schema table with psql, as a later program would have left it. The
    // exit status is asserted, since without the row the store would open and the test would prove
    // nothing.
    ASSERT_EQ(std::system((std::string(PostgresInstance::kBin) + "/psql -q -d " + url +
                           " -c 'INSERT INTO velmora_schema (version) VALUES (999)' >/dev/null 2>&1")
                              .c_str()),
              0);
    std::string error;
    EXPECT_FALSE(OpenPostgresAccountStore(url, error));
    // The refusal has to give its reason, so that it isn't mistaken for a server that can't be
    // reached.
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

// Sign-in and sessions over a store that is down: busy, never "unknown" or "sign in again", and the
// sessions this node knows keep their players going.
TEST_F(PostgresOutageTest, AccountsAnswerBusyWhileTheDatabaseIsDown) {
    // Runs the work and its completion at once on the calling thread, so each outcome below is
    // filled in when the call returns and no waiting is needed.
    auto inPlace = [](std::function<void()> work, std::function<void()> done) {
        work();
        done();
    };
    Accounts accounts(*store, PasswordCost::Minimum(), std::chrono::hours(1), "", inPlace, {}, inPlace);
    SignInOutcome registered;
    // Registers ada while the database is up. The token this yields is the known session checked
    // during the outage.
    accounts.SignIn({"ada", "ada-password", "", true, "127.0.0.1"},
                    [&](SignInOutcome outcome) { registered = std::move(outcome); });
    ASSERT_TRUE(registered.account) << registered.error;
    postgres.Stop();

    SignInOutcome again;
    accounts.SignIn({"ada", "ada-password", "", false, "127.0.0.1"},
                    [&](SignInOutcome outcome) { again = std::move(outcome); });
    EXPECT_FALSE(again.account);
    EXPECT_EQ(again.failure, AccountFailure::Unavailable);
    EXPECT_EQ(again.error, kUnavailableMessage);

    SessionCheck known, unknown;
    accounts.Session(registered.sessionToken, [&](SessionCheck check) { known = std::move(check); });
    // This token was not issued by accounts, so only the database could tell whether it exists.
    // The answer is therefore unavailable, not unknown.
    accounts.Session("0123456789abcdef", [&](SessionCheck check) { unknown = std::move(check); });
    ASSERT_TRUE(known.account) << "a session this node issued is known without the database";
    EXPECT_EQ(known.account->name, "ada");
    EXPECT_FALSE(unknown.account);
    EXPECT_TRUE(unknown.unavailable);

    ASSERT_TRUE(postgres.Resume());
    SignInOutcome back;
    // The same credentials that met Unavailable work again through the same Accounts object, so
    // the outage left nothing behind that blocks a sign-in.
    accounts.SignIn({"ada", "ada-password", "", false, "127.0.0.1"},
                    [&](SignInOutcome outcome) { back = std::move(outcome); });
    EXPECT_TRUE(back.account) << back.error;
}

}  // namespace
}  // namespace Morvane::server::testing
