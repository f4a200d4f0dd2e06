/*
 * Signs accounts in, registers new ones, changes passwords and keeps track of sessions, handing
 * every result to a callback. SignIn checks its input and the failure throttle, asks the store for
 * the user and passes on to Found, which either verifies the password (ending in Verified) or
 * makes a new user; both roads to success end in IssueSession. Slow password hashing goes through
 * Hash and each store call through Store, and either may finish after the calling method has
 * returned. The callbacks share the throttles, the count of pending hashes and the session cache
 * without a lock here, so they must come back to the thread that calls this class.
 */
#include "accounts.h"

#include <sodium.h>

#include <algorithm>
#include <memory>

namespace Morvane::server {

namespace {

// Lengths are in bytes, not characters. The minimum holds only for an account's own password, so a
// shared password under 8 bytes still gets through SignIn.
constexpr size_t kMaxNameBytes = 128;
constexpr size_t kMaxPasswordBytes = 128;
constexpr size_t kMinPasswordBytes = 8;

int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// sodium_bin2hex ends its output with a NUL, so 8 bytes need a buffer of 17; pop_back then leaves
// the 16 digits.
std::string ToHex(const unsigned char* data, size_t size) {
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

// The sizes must be compared first, because sodium_memcmp reads a.size() bytes from both texts.
bool EqualTexts(const std::string& a, const std::string& b) {
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

SignInOutcome Failure(AccountFailure failure, std::string error) {
    SignInOutcome outcome;
    outcome.failure = failure;
    outcome.error = std::move(error);
    return outcome;
}

SignInOutcome Busy() {
    return Failure(AccountFailure::Busy, "ServerBusy: the server is busy, please try again");
}

// argon2id of `password` in libsodium's string form; empty when it can't be made (out of memory).
void HashInto(std::string& hash, const std::string& password, PasswordCost cost) {
    // libsodium fills the rest of the fixed buffer with zeros. Cutting the string at the first one
    // keeps them out of the stored hash, and an empty result is how callers recognise a failure.
    hash.assign(crypto_pwhash_STRBYTES, '\0');
    if (crypto_pwhash_str(hash.data(), password.c_str(), password.size(), cost.ops, cost.memoryBytes) != 0)
        hash.clear();
    else
        hash.resize(std::char_traits<char>::length(hash.c_str()));
}

// A password of an account's own is at least as long as the game's shared one.
bool IsPassword(const std::string& password) {
    return password.size() >= kMinPasswordBytes && password.size() <= kMaxPasswordBytes;
}

}  // namespace

// The string form of a hash carries its own cost and salt. Changing the cost therefore affects new
// hashes only, and existing ones still verify.
PasswordCost PasswordCost::Interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::Minimum() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

// The size counts random bytes, so the text is twice as long: RandomHex(8) gives the 16 digits of
// a user id, RandomHex(32) a session token of 64.
std::string RandomHex(size_t size) {
    std::string bytes(size, '\0');
    randombytes_buf(bytes.data(), size);
    return ToHex(reinterpret_cast<const unsigned char*>(bytes.data()), size);
}

// The hash has no key and no salt because the same token must give the same text each time: it is
// the lookup key in both the store and the cache. A fast hash is enough here, since an issued
// token is 32 random bytes and not something a person chose.
std::string TokenHash(const std::string& token) {
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return ToHex(digest, sizeof digest);
}

// The store's offload is kept only for a remote store. Leaving it empty makes Store run its work
// inline and also turns the session cache off in Remember.
Accounts::Accounts(AccountStore& store, PasswordCost cost, std::chrono::seconds sessionLifetime,
                   std::string sharedPassword, Offload offload, AccountLimits limits, Offload storeOffload)
    : store_(store),
      cost_(cost),
      sessionLifetime_(sessionLifetime),
      sharedPassword_(std::move(sharedPassword)),
      offload_(std::move(offload)),
      limits_(limits),
      storeOffload_(store.Remote() ? std::move(storeOffload) : Offload()),
      accountFailures_(limits.perAccount),
      addressFailures_(limits.perAddress) {
    // sodium_init returns 1 when the library is already set up, so a second Accounts object
    // passes; only a negative result is a failure.
    if (sodium_init() < 0) std::abort();
}

// Returns false when maxPendingHashes are already waiting. Neither callback runs then, so the
// caller has to answer by itself. The count goes down before done runs, which lets done queue
// another hash in the freed place. The work runs elsewhere and should touch only what it captured.
bool Accounts::Hash(std::function<void()> work, std::function<void()> done) {
    if (pendingHashes_ >= limits_.maxPendingHashes) return false;
    ++pendingHashes_;
    offload_(std::move(work), [this, done = std::move(done)] {
        --pendingHashes_;
        done();
    });
    return true;
}

// Without an offload both callbacks have run by the time this returns, so a caller must not rely
// on done coming later. In both cases done may read what work wrote, which is why the two share a
// result through a shared_ptr.
void Accounts::Store(std::function<void()> work, std::function<void()> done) {
    if (storeOffload_) return storeOffload_(std::move(work), std::move(done));
    work();
    done();
}

// Every result but Unavailable is reported as a failed save, so callers handle Stored and Exists
// before coming here.
SignInOutcome Accounts::StoreFailure(StoreResult result) const {
    SignInOutcome outcome = result == StoreResult::Unavailable
                                ? Failure(AccountFailure::Unavailable, kUnavailableMessage)
                                : Failure(AccountFailure::StoreFailed, kCantSaveMessage);
    outcome.storeError = store_.LastError();
    return outcome;
}

// The attempt is captured by copy, because the caller's object may be gone when the lookup comes
// back. The cheap checks come first and answer at once, without the store or a hash.
void Accounts::SignIn(const SignInAttempt& attempt, Done done) {
    const std::string& name = attempt.name;
    const std::string& password = attempt.password;
    if (name.empty() || name.size() > kMaxNameBytes)
        return done(Failure(AccountFailure::Invalid, "InvalidUsername: the user name is missing"));
    if (password.empty() || password.size() > kMaxPasswordBytes)
        return done(Failure(AccountFailure::Invalid, "InvalidPassword: the password is missing"));
    if (!attempt.secret.empty() && !IsPassword(attempt.secret))
        return done(Failure(AccountFailure::Invalid, "InvalidPassword: the secret must be 8 to 128 bytes"));

    // Checked before any hashing, so that a guesser costs the server nothing once it has to wait.
    auto now = Clock::now();
    // The longer wait counts: 5 s for the name and 30 s for the address make the caller wait 30 s.
    auto wait = std::max(accountFailures_.Wait(name, now), addressFailures_.Wait(attempt.address, now));
    if (wait.count() > 0) {
        SignInOutcome outcome = Failure(AccountFailure::Throttled,
                                        "TooManyAttempts: too many failed sign-ins, please try again in " +
                                            std::to_string(wait.count()) + " s");
        outcome.retryAfter = wait;
        return done(std::move(outcome));
    }

    auto lookup = std::make_shared<UserLookup>();
    Store([this, lookup, name] { *lookup = store_.FindUser(name); },
          [this, lookup, attempt, done = std::move(done)] { Found(attempt, *lookup, done); });
}

void Accounts::Found(const SignInAttempt& attempt, const UserLookup& lookup, Done done) {
    const std::string& name = attempt.name;
    const std::string& password = attempt.password;
    // This has to come before the test for a missing user. A failed read also leaves the user
    // empty, and an outage would otherwise be answered as an unknown name or start a registration.
    if (lookup.Failed()) return done(StoreFailure(lookup.result));
    const std::optional<StoredUser>& user = lookup.user;
    if (!user && !attempt.registerUser)
        return done(Failure(AccountFailure::Refused, "UnknownUser: no user is registered under this name"));

    if (user) {
        // A registration of a name already taken signs in when its password fits, so that a device
        // that registered and lost the answer can still get in.
        const std::string& given =
            attempt.registerUser && !attempt.secret.empty() ? attempt.secret : password;
        // The work gets copies of the hash and the password, as the lookup and the attempt may not
        // live until it runs. The flag starts as false, so only a successful verification lets
        // anyone in.
        auto verified = std::make_shared<bool>(false);
        bool queued = Hash(
            [verified, hash = user->passwordHash, given] {
                *verified = crypto_pwhash_str_verify(hash.c_str(), given.c_str(), given.size()) == 0;
            },
            [this, verified, attempt, user = *user, done]() mutable {
                Verified(attempt, user, *verified, std::move(done));
            });
        // The callback above holds a copy of done and not the moved original, so done can still be
        // called here when the queue is full.
        if (!queued) done(Busy());
        return;
    }

    // With no shared password configured this test is skipped, and registration is open to any
    // password that passed SignIn's checks.
    if (!sharedPassword_.empty() && !EqualTexts(password, sharedPassword_))
        return done(Failure(AccountFailure::Refused,
                            "RegistrationRefused: this server does not know the game's password"));
    // The game's password only admits the registration; the account's own is the install's secret.
    std::string own = attempt.secret.empty() ? password : attempt.secret;
    auto hash = std::make_shared<std::string>();
    bool queued = Hash([hash, own, cost = cost_] { HashInto(*hash, own, cost); },
                       [this, hash, name, done] {
                           if (hash->empty()) return done(Busy());
                           StoredUser created{"u" + RandomHex(8), name, *hash, UnixNow()};
                           auto result = std::make_shared<StoreResult>();
                           Store([this, result, created] { *result = store_.AddUser(created); },
                                 [this, result, created, done] {
                                     // Two registrations of one name can both find no user and
                                     // both hash. The store's answer decides between them: the
                                     // first is Stored, the other gets Exists.
                                     if (*result == StoreResult::Stored) return IssueSession(created, done);
                                     if (*result == StoreResult::Exists)
                                         return done(Failure(AccountFailure::Refused,
                                                             "UserExists: this user name is taken"));
                                     done(StoreFailure(*result));
                                 });
                       });
    if (!queued) done(Busy());
}

// A failure is counted against both the name and the address, but a success is reported for the
// name alone, so signing in to one account does not settle failures the address made on others.
void Accounts::Verified(const SignInAttempt& attempt, const StoredUser& user, bool verified, Done done) {
    auto now = Clock::now();
    if (!verified) {
        accountFailures_.Failed(attempt.name, now);
        addressFailures_.Failed(attempt.address, now);
        return done(Failure(AccountFailure::Refused, attempt.registerUser
                                                         ? "UserExists: this user name is taken"
                                                         : "InvalidPassword: the password does not match"));
    }
    accountFailures_.Succeeded(attempt.name);
    // True when an existing account was just signed in to with the shared password, which happens
    // when it was registered without a secret. The caller learns that the account still needs a
    // password of its own.
    bool passwordChange =
        !attempt.registerUser && !sharedPassword_.empty() && EqualTexts(attempt.password, sharedPassword_);
    IssueSession(user, [passwordChange, done = std::move(done)](SignInOutcome outcome) {
        // If the session could not be stored the outcome has no account, and the flag stays false.
        outcome.passwordChange = outcome.account && passwordChange;
        done(std::move(outcome));
    });
}

void Accounts::ChangePassword(const std::string& token, const std::string& password, Done done) {
    Session(token, [this, token, password, done = std::move(done)](SessionCheck check) {
        // An outage leaves the account empty too, so it is tested first; otherwise a user with a
        // live session would be told to sign in again.
        if (check.unavailable) return done(StoreFailure(StoreResult::Unavailable));
        if (!check.account) return done(Failure(AccountFailure::Refused, "Please sign in again"));
        if (!IsPassword(password))
            return done(
                Failure(AccountFailure::Invalid, "InvalidPassword: the password must be 8 to 128 bytes"));
        if (!sharedPassword_.empty() && EqualTexts(password, sharedPassword_))
            return done(
                Failure(AccountFailure::Invalid, "InvalidPassword: use a password of the account's own"));
        auto hash = std::make_shared<std::string>();
        bool queued = Hash([hash, password, cost = cost_] { HashInto(*hash, password, cost); },
                           [this, hash, token, account = *check.account, done] {
                               if (hash->empty()) return done(Busy());
                               auto result = std::make_shared<StoreResult>();
                               // Sessions are stored under this same hash, so passing it on keeps
                               // the session that asked for the change alive.
                               std::string keep = TokenHash(token);
                               Store([this, result, hash, account,
                                      keep] { *result = store_.SetPassword(account.userId, *hash, keep); },
                                     [this, result, account, keep, done] {
                                         if (*result != StoreResult::Stored)
                                             return done(StoreFailure(*result));
                                         // The other sessions ended with the old password, on this node at
                                         // once.
                                         std::erase_if(sessions_, [&](const auto& entry) {
                                             return entry.second.account.userId == account.userId &&
                                                    entry.first != keep;
                                         });
                                         // No new token is issued: the caller goes on with the one
                                         // it has.
                                         SignInOutcome outcome;
                                         outcome.account = account;
                                         done(std::move(outcome));
                                     });
                           });
        if (!queued) done(Busy());
    });
}

// A token that could not have been issued counts as signed out, with no error. The cached entry
// goes before the store is asked, so the next check of this token has to ask the database.
void Accounts::SignOut(const std::string& token, std::function<void(std::string storeError)> done) {
    if (token.empty() || token.size() > 128) return done({});
    std::string tokenHash = TokenHash(token);
    sessions_.erase(tokenHash);
    auto result = std::make_shared<StoreResult>();
    Store([this, result, tokenHash] { *result = store_.DropSession(tokenHash); },
          [this, result, done = std::move(done)] {
              done(*result == StoreResult::Stored ? std::string() : store_.LastError());
          });
}

// Answers with an account, with nothing for an unknown or ended session, or with unavailable set
// when the store could not be read. The bound of 128 bytes turns away no issued token, as those
// have 64 digits.
void Accounts::Session(const std::string& token, std::function<void(SessionCheck)> done) {
    if (token.empty() || token.size() > 128) return done({});
    std::string tokenHash = TokenHash(token);
    if (auto it = sessions_.find(tokenHash); it != sessions_.end()) {
        if (Clock::now() < it->second.until) return done(SessionCheck{it->second.account});
        // A stale entry is no verdict on the session itself, so the check goes on to the store.
        sessions_.erase(it);
    }
    auto lookup = std::make_shared<UserLookup>();
    Store([this, lookup, tokenHash] { *lookup = store_.FindSession(tokenHash, UnixNow()); },
          [this, lookup, tokenHash, done = std::move(done)] {
              SessionCheck check;
              check.unavailable = lookup->Failed();
              if (lookup->user) {
                  check.account = Account{lookup->user->userId, lookup->user->name};
                  Remember(tokenHash, *check.account, Clock::now() + limits_.sessionCacheLifetime);
              }
              done(std::move(check));
          });
}

// Making room before the insert keeps the cache within sessionCacheSize. A local store answers
// inline and needs no cache.
void Accounts::Remember(const std::string& tokenHash, const Account& account, Clock::time_point until) {
    if (!storeOffload_ || limits_.sessionCacheSize == 0) return;
    if (sessions_.size() >= limits_.sessionCacheSize) {
        auto now = Clock::now();
        std::erase_if(sessions_, [now](const auto& entry) { return entry.second.until <= now; });
        // Still full of live sessions: any one goes; it is asked of the database next time.
        if (sessions_.size() >= limits_.sessionCacheSize) sessions_.erase(sessions_.begin());
    }
    sessions_[tokenHash] = CachedSession{account, until};
}

void Accounts::IssueSession(const StoredUser& user, Done done) {
    SignInOutcome outcome;
    outcome.account = Account{user.userId, user.name};
    outcome.sessionToken = RandomHex(32);
    int64_t now = UnixNow();
    int64_t expires = now + sessionLifetime_.count();
    auto result = std::make_shared<StoreResult>();
    // Taken before the outcome is moved into the second callback. The store sees only this hash;
    // the token itself leaves in the outcome.
    std::string tokenHash = TokenHash(outcome.sessionToken);
    Store(
        [this, result, now, expires, tokenHash, userId = user.userId] {
            // Each new session also clears out the expired ones, and only the result of adding the
            // session decides the answer.
            store_.DropExpiredSessions(now);
            *result = store_.AddSession(tokenHash, userId, expires);
        },
        [this, result, tokenHash, outcome = std::move(outcome), done = std::move(done)]() mutable {
            // A token that was not stored must not be handed out, so the failure replaces the
            // whole outcome.
            if (*result != StoreResult::Stored) return done(StoreFailure(*result));
            // The shorter lifetime wins so that the cache never outlasts the session: with 60 s
            // for the cache and 30 s for the session, the entry ends after 30 s.
            Remember(tokenHash, *outcome.account,
                     Clock::now() +
                         std::min<std::chrono::seconds>(limits_.sessionCacheLifetime, sessionLifetime_));
            done(std::move(outcome));
        });
}

}  // namespace Morvane::server
