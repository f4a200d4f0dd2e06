#pragma once
// Sign-in and registration over an account store: argon2id password hashes (libsodium) and random
// session tokens that the room calls carry. Hashing is slow on purpose, so it is handed to `offload`,
// which runs it away from the network thread and calls back there.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "account_store.h"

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

struct SignInOutcome {
    std::optional<Account> account;
    std::string sessionToken;  // given to the client once, stored only hashed
    std::string error;         // fit to show; "UnknownUser..." for a name never registered
};

class Accounts {
public:
    // Runs `work` somewhere, then `done` back on the calling thread.
    using Offload = std::function<void(std::function<void()> work, std::function<void()> done)>;

    // `sharedPassword`, when not empty, is the one password every registration must carry.
    Accounts(AccountStore& store, PasswordCost cost, std::chrono::seconds sessionLifetime,
             std::string sharedPassword, Offload offload);

    // Signs `name` in, registering it first when `registerUser` is set.
    void SignIn(const std::string& name, const std::string& password, bool registerUser,
                std::function<void(SignInOutcome)> done);
    // The account of a live session token.
    std::optional<Account> Session(const std::string& token);
    std::chrono::seconds SessionLifetime() const { return sessionLifetime_; }

private:
    SignInOutcome IssueSession(const StoredUser& user);

    AccountStore& store_;
    PasswordCost cost_;
    std::chrono::seconds sessionLifetime_;
    std::string sharedPassword_;
    Offload offload_;
};

// A lowercase hex text of `size` random bytes.
std::string RandomHex(size_t size);
// The hex BLAKE2b hash under which a token is stored.
std::string TokenHash(const std::string& token);

}  // namespace Morvane::server
