/*
 * Copies the configured values into the settings of each provider and registers a desktop client
 * for it as an engine service. SocialLogin looks these services up by type and starts no sign-in
 * for a provider that has none. Google needs a client id; Facebook needs both an app id and a
 * client token.
 */
#include "shell/social_clients.h"

#include <filesystem>

#include "platform/core/engine.h"
#include "platform/net/desktop_google_sign_in.h"
#include "platform/services/device.h"
#include "shell/device_login_panel.h"

namespace Morvane {

void InstallSocialClients(engine::Engine& engine, const AppConfig& config,
                          std::shared_ptr<engine::Browser> browser) {
    if (!config.googleClientId.empty()) {
        engine::GoogleOAuthSettings google;
        google.clientId = config.googleClientId;
        google.clientSecret = config.googleClientSecret;
        google.authorizationUrl = config.googleAuthorizationUrl;
        google.tokenUrl = config.googleTokenUrl;
        google.userInfoUrl = config.googleUserInfoUrl;
        google.revokeUrl = config.googleRevokeUrl;
        google.tokenFile = (std::filesystem::path(config.dataDir) / kGoogleTokenFile).string();
        google.signInTimeoutSeconds = config.googleSignInTimeout;
        engine.SetService<engine::GoogleSignIn>(
            std::make_shared<engine::DesktopGoogleSignIn>(google, browser));
    }
    if (!config.facebookAppId.empty() && !config.facebookClientToken.empty()) {
        engine::FacebookSettings facebook;
        facebook.appId = config.facebookAppId;
        facebook.clientToken = config.facebookClientToken;
        facebook.graphUrl = config.facebookGraphUrl;
        facebook.reportAppEvents = config.facebookAppEvents;
        // The id is read here, once, so a Device service has to be installed before this call for
        // it to be filled in.
        if (auto* device = engine.GetService<engine::Device>())
            facebook.anonymousId = device->UniqueIdentifier();
        // The last use of `browser`, so it can be moved; moving it in the Google block would leave
        // a null pointer here.
        engine.SetService<engine::FacebookClient>(std::make_shared<engine::DesktopFacebookClient>(
            engine, facebook, std::move(browser), std::make_shared<DeviceLoginPanel>(engine)));
    }
}

}  // namespace Morvane
