#pragma once
// What every Google sign-in client shares, whatever carries its requests: PKCE's verifier, challenge and
// `state`, the ID token's claims, and the provider's answers as sign-in results.
#include <nlohmann/json.hpp>
#include <string>

#include "platform/services/google_sign_in.h"

namespace engine {

// 256 random bits as 43 URL-safe characters: a PKCE verifier or a `state`.
std::string RandomOAuthToken();
// The PKCE S256 challenge of `verifier`.
std::string PkceChallenge(const std::string& verifier);
// The claims of a JWT's payload (an empty object when it can't be read). Its signature isn't checked:
// the token came straight from the token endpoint over TLS, which vouches for it, and only the name and
// picture are read from it.
nlohmann::json JwtClaims(const std::string& jwt);
// Google's sign-in page for the code flow with PKCE: the client, where to come back, the scope the
// configuration asks for, `state` and the challenge of `verifier`; `offline` asks for a refresh token too.
std::string GoogleAuthorizationUrl(const std::string& authorizationUrl, const std::string& clientId,
                                   const std::string& redirectUri,
                                   const GoogleSignInConfiguration& configuration, const std::string& state,
                                   const std::string& verifier, bool offline);
// A text field of a JSON object; empty when it is missing or of another kind.
std::string JsonText(const nlohmann::json& object, const char* key);

GoogleSignInResult GoogleFaulted(std::string status, std::string message);
GoogleSignInResult GoogleCanceled();
// The provider's refusal as the sign-in error a caller can act on: `transportError` when no answer
// came, else what the answer's status and body say.
GoogleSignInResult GoogleRefusal(bool answered, long status, const std::string& body,
                                 const std::string& transportError);
// The signed-in account from its ID token's claims, or from a userinfo answer when they lack a name.
GoogleSignInResult GoogleAccount(const nlohmann::json& claims, const nlohmann::json& userInfo = {});

}  // namespace engine
