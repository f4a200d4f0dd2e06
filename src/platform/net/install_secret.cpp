/*
 * Reads the stored secret, or makes one and stores it before returning it, so the caller gets
 * either a value that is on disk or an empty string. A new secret is made only when the file is
 * missing. A damaged or unreadable file is left as it is, since replacing it would discard the
 * password an account may already have.
 */
#include "platform/net/install_secret.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/core/bounded_file.h"
#include "platform/core/log.h"

namespace engine {

namespace {

constexpr size_t kSecretBytes = 32;

bool IsSecret(const std::string& text) {
    return text.size() == kSecretBytes * 2 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

}  // namespace

std::string LoadOrCreateInstallSecret(const std::string& dataDir) {
    if (dataDir.empty()) return {};
    const std::string path = (std::filesystem::path(dataDir) / kInstallSecretFile).string();
    FileReadError why;
    if (auto kept = ReadRegularFile(path, 4096, &why)) {
        while (!kept->empty() && std::isspace(static_cast<unsigned char>(kept->back()))) kept->pop_back();
        if (IsSecret(*kept)) return *kept;
        Log::Error("The account secret in " + path + " is damaged; signing in with the game's password");
        return {};
    }
    if (!why.missing) {
        Log::Error("Can't read the account secret in " + path + " (" + why.why + ")");
        return {};
    }
    if (sodium_init() < 0) return {};
    unsigned char bytes[kSecretBytes];
    randombytes_buf(bytes, sizeof bytes);
    // sodium_bin2hex also writes a terminating zero, so 32 bytes need 65 characters; pop_back then
    // drops that zero and leaves the 64 digits.
    std::string secret(kSecretBytes * 2 + 1, '\0');
    sodium_bin2hex(secret.data(), secret.size(), bytes, sizeof bytes);
    secret.pop_back();
    sodium_memzero(bytes, sizeof bytes);
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (!ReplaceFile(path, secret + "\n")) {
        Log::Error("Can't store the account secret in " + path + "; signing in with the game's password");
        return {};
    }
    return secret;
}

}  // namespace engine
