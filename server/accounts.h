#pragma once
// Sign-in and registration over an account store: argon2id password hashes (libsodium) and random
// session tokens that the room calls carry. Hashing is slow on purpose, so it is handed to `offload`,
// which runs it away from the network thread and calls back there; at most `maxPendingHashes` wait.
// Failed sign-ins are throttled per account and per address.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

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
};

// Why a call failed, for the HTTP status.
enum class AccountFailure { None, Invalid, Refused, Throttled, Busy, StoreFailed };

inline constexpr const char* kCantSaveMessage = "The server can't save right now";

struct SignInOutcome {
    std::optional<Account> account;
    std::string sessionToken;  // given to the client once, stored only hashed
    std::string error;         // fit to show; "UnknownUser..." for a name never registered
    AccountFailure failure = AccountFailure::None;
    std::chrono::seconds retryAfter{0};  // for `Throttled`
    std::string storeError;              // for `StoreFailed`: the database's own words, for the log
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

class Accounts {
public:
    // Runs `work` somewhere, then `done` back on the calling thread.
    using Offload = std::function<void(std::function<void()> work, std::function<void()> done)>;
    using Done = std::function<void(SignInOutcome)>;

    // `sharedPassword`, when not empty, is the one password every registration must carry.
    Accounts(AccountStore& store, PasswordCost cost, std::chrono::seconds sessionLifetime,
             std::string sharedPassword, Offload offload, AccountLimits limits = {});

    // Signs `attempt.name` in, registering it first when `attempt.registerUser` is set.
    void SignIn(const SignInAttempt& attempt, Done done);
    // Gives the account of a live session a new password; its other sessions end.
    void ChangePassword(const std::string& token, const std::string& password, Done done);
    // Ends a session. False (with `storeError` set) when that can't be stored.
    bool SignOut(const std::string& token, std::string& storeError);
    // The account of a live session token.
    std::optional<Account> Session(const std::string& token);
    std::chrono::seconds SessionLifetime() const { return sessionLifetime_; }

private:
    SignInOutcome IssueSession(const StoredUser& user);
    // Runs a hash on the pool unless too many wait already; false when the queue is full.
    bool Hash(std::function<void()> work, std::function<void()> done);
    void Verified(const SignInAttempt& attempt, const StoredUser& user, bool verified, Done done);

    AccountStore& store_;
    PasswordCost cost_;
    std::chrono::seconds sessionLifetime_;
    std::string sharedPassword_;
    Offload offload_;
    AccountLimits limits_;
    size_t pendingHashes_ = 0;
    FailureThrottle accountFailures_, addressFailures_;
};

// A lowercase hex text of `size` random bytes.
std::string RandomHex(size_t size);
// The hex BLAKE2b hash under which a token is stored.
std::string TokenHash(const std::string& token);

}  // namespace Morvane::server
