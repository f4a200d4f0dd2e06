/*
 * SignIn checks the name and password, looks the name up in the store, then either verifies the
 * password against the stored hash or hashes it and adds a new user. On both paths the slow
 * libsodium call goes to offload_, while the store is used only in SignIn itself and in the
 * completion callback. Success ends in IssueSession, which hands out a random token and stores its
 * hash; Session later hashes a presented token the same way to find the user.
 */
#include "accounts.h"

#include <sodium.h>

#include <memory>

namespace Morvane::server {

namespace {

constexpr size_t kMaxNameBytes = 128;
constexpr size_t kMaxPasswordBytes = 128;

int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string ToHex(const unsigned char* data, size_t size) {
    // sodium_bin2hex also writes a terminating zero, so 8 bytes need 17 characters here; pop_back
    // then leaves the 16 digits.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), data, size);
    hex.pop_back();
    return hex;
}

// sodium_memcmp takes the same time wherever the texts differ. It reads a.size() bytes from both,
// so the lengths must be known equal first.
bool EqualTexts(const std::string& a, const std::string& b) {
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

SignInOutcome Failure(std::string error) {
    SignInOutcome outcome;
    outcome.error = std::move(error);
    return outcome;
}

}  // namespace

PasswordCost PasswordCost::Interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::Minimum() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

std::string RandomHex(size_t size) {
    std::string bytes(size, '\0');
    randombytes_buf(bytes.data(), size);
    return ToHex(reinterpret_cast<const unsigned char*>(bytes.data()), size);
}

// The hash has no key or salt, so the same token gives the same text each time and can serve as a
// lookup key.
std::string TokenHash(const std::string& token) {
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return ToHex(digest, sizeof digest);
}

Accounts::Accounts(AccountStore& store, PasswordCost cost, std::chrono::seconds sessionLifetime,
                   std::string sharedPassword, Offload offload)
    : store_(store),
      cost_(cost),
      sessionLifetime_(sessionLifetime),
      sharedPassword_(std::move(sharedPassword)),
      offload_(std::move(offload)) {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure and several Accounts can coexist.
    if (sodium_init() < 0) std::abort();
}

// Early refusals call done before SignIn returns; the other outcomes arrive through the offload
// callback. That callback holds `this`, so the object must outlive any work still pending.
void Accounts::SignIn(const std::string& name, const std::string& password, bool registerUser,
                      std::function<void(SignInOutcome)> done) {
    if (name.empty() || name.size() > kMaxNameBytes)
        return done(Failure("InvalidUsername: the user name is missing"));
    if (password.empty() || password.size() > kMaxPasswordBytes)
        return done(Failure("InvalidPassword: the password is missing"));

    std::optional<StoredUser> user = store_.FindUser(name);
    if (!user && !registerUser) return done(Failure("UnknownUser: no user is registered under this name"));

    if (user) {
        // A registration of a name already taken signs in when the password fits, so that a device
        // that registered and lost the answer can still get in.
        auto verified = std::make_shared<bool>(false);
        auto hash = user->passwordHash;
        offload_(
            [verified, hash, password] {
                *verified = crypto_pwhash_str_verify(hash.c_str(), password.c_str(), password.size()) == 0;
            },
            [this, verified, user = *user, registerUser, done = std::move(done)] {
                if (*verified) return done(IssueSession(user));
                done(Failure(registerUser ? "UserExists: this user name is taken"
                                          : "InvalidPassword: the password does not match"));
            });
        return;
    }

    // Only a new registration is held to the shared password; a known name was already settled by
    // its own hash above.
    if (!sharedPassword_.empty() && !EqualTexts(password, sharedPassword_))
        return done(Failure("RegistrationRefused: this server does not know the game's password"));
    auto hash = std::make_shared<std::string>(crypto_pwhash_STRBYTES, '\0');
    offload_(
        [hash, password, cost = cost_] {
            // The stored text carries its own salt and cost, so changing cost_ affects new users
            // only and old hashes still verify. An empty text marks failure for the callback;
            // otherwise the zero padding is cut off.
            if (crypto_pwhash_str(hash->data(), password.c_str(), password.size(), cost.ops,
                                  cost.memoryBytes) != 0)
                hash->clear();
            else
                hash->resize(std::char_traits<char>::length(hash->c_str()));
        },
        [this, hash, name, done = std::move(done)] {
            if (hash->empty()) return done(Failure("ServerBusy: please try again"));
            StoredUser created{"u" + RandomHex(8), name, *hash, UnixNow()};
            // Another registration of the same name may have finished while this one was hashing,
            // so AddUser has the final say, not the earlier lookup.
            if (!store_.AddUser(created)) return done(Failure("UserExists: this user name is taken"));
            done(IssueSession(created));
        });
}

std::optional<Account> Accounts::Session(const std::string& token) {
    if (token.empty() || token.size() > 128) return std::nullopt;
    auto user = store_.FindSession(TokenHash(token), UnixNow());
    if (!user) return std::nullopt;
    return Account{user->userId, user->name};
}

SignInOutcome Accounts::IssueSession(const StoredUser& user) {
    SignInOutcome outcome;
    outcome.account = Account{user.userId, user.name};
    outcome.sessionToken = RandomHex(32);
    int64_t now = UnixNow();
    // Expired sessions are cleared at each successful sign-in, just before the new one is added.
    store_.DropExpiredSessions(now);
    store_.AddSession(TokenHash(outcome.sessionToken), user.userId, now + sessionLifetime_.count());
    return outcome;
}

}  // namespace Morvane::server
