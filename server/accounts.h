#pragma once
// Sign-in and registration over an account store: argon2id password hashes (libsodium) and random
// session tokens that the room calls carry. Hashing is slow on purpose, so it is handed to `offload`,
// which runs it away from the network thread and calls back there; at most `maxPendingHashes` wait.
// Failed sign-ins are throttled per account and per address. A store on a database server is called
// from `storeOffload`'s workers, never the network thread, and valid sessions are kept in a small cache.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "account_store.h"
#include "failure_throttle.h"

namespace Morvane::server {

struct Account {
    std::string userId;
    std::string name;
};

// argon2id work factors; tests use the minimum so that a sign-in takes microseconds.
struct PasswordCost {
    unsigned long long ops;
    size_t memoryBytes;
    static PasswordCost Interactive();
    static PasswordCost Minimum();
};

struct AccountLimits {
    size_t maxPendingHashes = 32;  // hashes queued or running; a sign-in beyond them is answered busy
    ThrottleRule perAccount{5, std::chrono::seconds(1), std::chrono::seconds(15 * 60),
                            std::chrono::seconds(3600)};
    ThrottleRule perAddress{20, std::chrono::seconds(1), std::chrono::seconds(15 * 60),
                            std::chrono::seconds(3600)};
    // Sessions of a shared store found valid are believed this long without asking the database, so
    // a session ended through another server process still opens rooms here for up to this long.
    size_t sessionCacheSize = 100000;
    std::chrono::seconds sessionCacheLifetime{30};
};

// Why a call failed, for the HTTP status. `Unavailable`: the database can't be reached just now.
enum class AccountFailure { None, Invalid, Refused, Throttled, Busy, StoreFailed, Unavailable };

inline constexpr const char* kCantSaveMessage = "The server can't save right now";
inline constexpr const char* kUnavailableMessage = "The server is busy, please try again in a moment";

struct SignInOutcome {
    std::optional<Account> account;
    std::string sessionToken;  // given to the client once, stored only hashed
    std::string error;         // fit to show; "UnknownUser..." for a name never registered
    AccountFailure failure = AccountFailure::None;
    std::chrono::seconds retryAfter{0};  // for `Throttled`
    std::string storeError;  // for `StoreFailed` and `Unavailable`: the database's own words, for the log
    // Opened with the game's shared password: the account should move to a password of its own.
    bool passwordChange = false;
};

struct SignInAttempt {
    std::string name;
    std::string password;
    // A registration's own password for the account; when empty `password` becomes it.
    std::string secret;
    bool registerUser = false;
    std::string address;  // the client's, for the per-address throttle
};

// The account of a session token, or why there is none.
struct SessionCheck {
    std::optional<Account> account;
    bool unavailable = false;  // the database couldn't say: not a reason to sign in again
};

class Accounts {
public:
    // Runs `work` somewhere, then `done` back on the calling thread.
    using Offload = std::function<void(std::function<void()> work, std::function<void()> done)>;
    using Done = std::function<void(SignInOutcome)>;

    // `sharedPassword`, when not empty, is the one password every registration must carry. A store
    // that is `Remote()` is called through `storeOffload`; any other store is called in place.
    Accounts(AccountStore& store, PasswordCost cost, std::chrono::seconds sessionLifetime,
             std::string sharedPassword, Offload offload, AccountLimits limits = {},
             Offload storeOffload = {});

    // Signs `attempt.name` in, registering it first when `attempt.registerUser` is set.
    void SignIn(const SignInAttempt& attempt, Done done);
    // Gives the account of a live session a new password; its other sessions end.
    void ChangePassword(const std::string& token, const std::string& password, Done done);
    // Ends a session; `done` gets an empty text, or the database's error when that can't be stored.
    void SignOut(const std::string& token, std::function<void(std::string storeError)> done);
    // The account of a live session token; answered at once from the cache when it knows the session.
    void Session(const std::string& token, std::function<void(SessionCheck)> done);
    std::chrono::seconds SessionLifetime() const { return sessionLifetime_; }

private:
    struct CachedSession {
        Account account;
        Clock::time_point until;
    };

    void IssueSession(const StoredUser& user, Done done);
    // Runs a hash on the pool unless too many wait already; false when the queue is full.
    bool Hash(std::function<void()> work, std::function<void()> done);
    // Runs store calls where the store wants them, then `done` on this thread.
    void Store(std::function<void()> work, std::function<void()> done);
    void Found(const SignInAttempt& attempt, const UserLookup& lookup, Done done);
    void Verified(const SignInAttempt& attempt, const StoredUser& user, bool verified, Done done);
    SignInOutcome StoreFailure(StoreResult result) const;
    void Remember(const std::string& tokenHash, const Account& account, Clock::time_point until);

    AccountStore& store_;
    PasswordCost cost_;
    std::chrono::seconds sessionLifetime_;
    std::string sharedPassword_;
    Offload offload_;
    AccountLimits limits_;
    Offload storeOffload_;
    size_t pendingHashes_ = 0;
    FailureThrottle accountFailures_, addressFailures_;
    // By token hash; only for a remote store, whose every lookup is a round trip.
    std::unordered_map<std::string, CachedSession> sessions_;
};

// A lowercase hex text of `size` random bytes.
std::string RandomHex(size_t size);
// The hex BLAKE2b hash under which a token is stored.
std::string TokenHash(const std::string& token);

}  // namespace Morvane::server
