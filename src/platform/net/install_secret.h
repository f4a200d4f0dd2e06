#pragma once
// This install's own password for its backend account: 32 random bytes (64 hex digits) made at the first
// start and kept in the data folder (0600, written by rename). Whoever learns the device's identifier,
// which every room member hears, still can't sign in as it.
#include <string>

namespace engine {

inline constexpr const char* kInstallSecretFile = "account_secret";

// The kept secret, or a new one stored first. Empty (and logged) when the folder holds a damaged one or
// a new one can't be stored: an account must never get a password that is lost at the next start.
std::string LoadOrCreateInstallSecret(const std::string& dataDir);

}  // namespace engine
