#pragma once
// The desktop's Google and Facebook clients, built from the settings. A service whose id is not set
// is left out, so its sign-in button says it is not set up and nothing of it is stored.
#include <memory>

#include "platform/services/browser.h"
#include "profile/app_config.h"

namespace engine {
class Engine;
}

namespace Morvane {

// Where the Google refresh token is kept, in the data folder.
inline constexpr const char* kGoogleTokenFile = "google_sign_in.json";

// Installs the configured clients on `engine`; `browser` shows the providers' pages.
void InstallSocialClients(engine::Engine& engine, const AppConfig& config,
                          std::shared_ptr<engine::Browser> browser);

}  // namespace Morvane
