/*
 * Supplies the pieces of the Google OAuth flow that need no state: random tokens and the PKCE
 * challenge, the authorization address, and the reading of answers. Provider JSON is read
 * tolerantly, so bad input gives empty texts or objects and no exception. Each outcome ends in a
 * GoogleSignInResult built by GoogleFaulted, GoogleCanceled or GoogleAccount, with GoogleRefusal
 * choosing the fault for a failed request.
 */
#include "platform/net/google_oauth.h"

#include <sodium.h>

#include "platform/net/http_exchange.h"

namespace engine {

namespace {

std::string Base64Url(const unsigned char* bytes, size_t size) {
    const int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    // The encoded length includes the terminating NUL, which the resize below cuts off. For 32
    // bytes the buffer is 44 characters and the result 43.
    std::string out(sodium_base64_encoded_len(size, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, variant);
    out.resize(out.find('\0'));
    return out;
}

}  // namespace

std::string RandomOAuthToken() {
    // 32 random bytes encode to 43 characters, the shortest length PKCE allows for a verifier, so
    // this buffer must not shrink.
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return Base64Url(bytes, sizeof bytes);
}

std::string PkceChallenge(const std::string& verifier) {
    // The challenge is the encoding of the raw 32 digest bytes, not of their hex form; the
    // provider repeats this calculation on the verifier to compare.
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    return Base64Url(digest, sizeof digest);
}

nlohmann::json JwtClaims(const std::string& jwt) {
    // The payload lies between the first two dots. In "aa.bbb.cc" they are at 2 and 6, so the
    // substring starts at 3 and has 6 - 2 - 1 = 3 characters.
    const size_t first = jwt.find('.'), second = jwt.find('.', first + 1);
    if (first == std::string::npos || second == std::string::npos) return nlohmann::json::object();
    const std::string payload = jwt.substr(first + 1, second - first - 1);
    // Decoding shrinks the text, four characters giving three bytes, so a buffer of the payload's
    // size is enough. `length` then trims it to what was really decoded.
    std::string bytes(payload.size(), '\0');
    size_t length = 0;
    // With no end pointer passed, libsodium rejects a payload with trailing invalid characters
    // instead of decoding just its beginning.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), payload.data(),
                          payload.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return nlohmann::json::object();
    bytes.resize(length);
    nlohmann::json claims = nlohmann::json::parse(bytes, nullptr, false);
    return claims.is_object() ? claims : nlohmann::json::object();
}

std::string GoogleAuthorizationUrl(const std::string& authorizationUrl, const std::string& clientId,
                                   const std::string& redirectUri,
                                   const GoogleSignInConfiguration& configuration, const std::string& state,
                                   const std::string& verifier, bool offline) {
    // Only a game sign-in that doesn't ask for an ID token goes without `openid`. With
    // RequestEmail set as well, that case gives "profile email".
    std::string scope =
        configuration.RequestIdToken || !configuration.UseGameSignIn ? "openid profile" : "profile";
    if (configuration.RequestEmail) scope += " email";
    std::vector<std::pair<std::string, std::string>> fields = {{"response_type", "code"},
                                                               {"client_id", clientId},
                                                               {"redirect_uri", redirectUri},
                                                               {"scope", scope},
                                                               {"state", state},
                                                               {"code_challenge", PkceChallenge(verifier)},
                                                               {"code_challenge_method", "S256"},
                                                               {"prompt", "select_account"}};
    // Offline access is what asks Google for a refresh token, which silent sign-ins need.
    if (offline) fields.emplace_back("access_type", "offline");
    // An address that already has a query is extended with '&', so its own parameters survive.
    return authorizationUrl + (authorizationUrl.find('?') == std::string::npos ? "?" : "&") +
           FormEncode(fields);
}

std::string JsonText(const nlohmann::json& object, const char* key) {
    // A missing key and a value that isn't a string both give an empty text, so callers test only
    // for empty.
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

GoogleSignInResult GoogleFaulted(std::string status, std::string message) {
    GoogleSignInResult r;
    r.end = GoogleSignInResult::End::Faulted;
    r.errors.push_back({std::move(status), std::move(message)});
    // Reads the texts back from the stored error, because the parameters have been moved from by
    // now.
    r.exceptionText = r.errors.front().statusName + ": " + r.errors.front().message;
    return r;
}

GoogleSignInResult GoogleCanceled() {
    GoogleSignInResult r;
    r.end = GoogleSignInResult::End::Canceled;
    return r;
}

GoogleSignInResult GoogleRefusal(bool answered, long status, const std::string& body,
                                 const std::string& transportError) {
    if (!answered) return GoogleFaulted("NetworkError", transportError);
    nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    std::string error = doc.is_object() ? JsonText(doc, "error") : "";
    std::string description = doc.is_object() ? JsonText(doc, "error_description") : "";
    // The most specific text wins: the description, then the error name, then the status. A 503
    // with an HTML body gives "HTTP status 503".
    std::string message = !description.empty() ? description
                          : !error.empty()     ? error
                                               : "HTTP status " + std::to_string(status);
    if (error == "invalid_client" || error == "unauthorized_client" || error == "redirect_uri_mismatch")
        return GoogleFaulted("DeveloperError", message);
    // `invalid_grant` means the code or refresh token is no longer accepted. The silent flow
    // relies on this exact status name to drop its stored token.
    if (error == "invalid_grant") return GoogleFaulted("SignInRequired", message);
    return GoogleFaulted("InternalError", message);
}

GoogleSignInResult GoogleAccount(const nlohmann::json& claims, const nlohmann::json& userInfo) {
    std::string name = JsonText(claims, "name"), picture = JsonText(claims, "picture");
    // The userinfo answer is consulted only when the claims have no name. A picture from the
    // claims is kept even then, and `given_name` is the last resort for the name.
    if (name.empty() && userInfo.is_object()) {
        name = JsonText(userInfo, "name");
        if (picture.empty()) picture = JsonText(userInfo, "picture");
        if (name.empty()) name = JsonText(userInfo, "given_name");
    }
    GoogleSignInResult r;
    r.end = GoogleSignInResult::End::Completed;
    r.displayName = name;
    r.imageUrl = picture;
    return r;
}

}  // namespace engine
