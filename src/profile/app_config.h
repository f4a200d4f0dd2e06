#pragma once
// The settings the game leaves to us, with their defaults. The app reads them from
// <data dir>/settings.json and from `--set key=value` on the command line; see docs/settings.md.
#include <cstdint>
#include <map>
#include <string>

#include "table/protocol.h"

namespace Morvane {

struct AppConfig {
    std::string dataDir;           // where prefs.sqlite3, the log and device_id live
    int32_t defaultCoins = 15000;  // starting balance of a new player: five level-1 stakes
    std::string storeUrl = "https://play.google.com";  // store web address for ShareURL
    std::string internetProbeUrl = "http://example.com/";
    std::string botNameFile = "bot_names.txt";  // relative to the asset folder, or absolute
    std::string packageId = "com.velmora.game";
    std::string developerName = "Velmora Games";  // the publisher's page in the store ("More games")
    std::string privacyPolicyUrl = "https://velmora.example.com/privacy";
    std::string videoTutorialUrl = "https://www.youtube.com/results?search_query=velmora+tutorial";
    std::string googleWebClientId;  // the web client id Google sign-in asks its ID token for; empty: none
    // The desktop's Google sign-in: an OAuth client of the "desktop app" kind (empty: no Google sign-in),
    // the provider's addresses and how long the browser may take.
    std::string googleClientId;
    std::string googleClientSecret;
    std::string googleAuthorizationUrl = "https://accounts.google.com/o/oauth2/v2/auth";
    std::string googleTokenUrl = "https://oauth2.googleapis.com/token";
    std::string googleUserInfoUrl = "https://openidconnect.googleapis.com/v1/userinfo";
    std::string googleRevokeUrl = "https://oauth2.googleapis.com/revoke";
    int32_t googleSignInTimeout = 300;  // seconds
    // The desktop's Facebook login: the app's id and client token (either empty: no Facebook login),
    // and whether each start is reported to Facebook as an app activation.
    std::string facebookAppId;
    std::string facebookClientToken;
    bool facebookAppEvents = false;
    // Base of the Graph requests, the device login and the account picture address.
    std::string facebookGraphUrl = "https://graph.facebook.com/";
    // The login dialog a page sends the player to (the web build's Facebook login).
    std::string facebookDialogUrl = "https://www.facebook.com/dialog/oauth";
    // Adverts. The main network fetches its adverts from the operator's server (velmora-server with
    // --ads-dir); with no address it has none to show and the backup network, offline, serves alone.
    std::string adServerUrl;
    std::string adAppId = "velmora-desktop";
    std::string adInterstitialUnitId = "velmora-interstitial";
    std::string adRewardedUnitId = "velmora-rewarded";
    std::string adBackupGameId = "velmora-desktop";
    // How often the app's own (backup) adverts serve; 0 lifts either limit.
    int32_t adBackupRewardedPerHour = 5;
    int32_t adBackupInterstitialGap = 180;  // seconds
    std::string pushAppId;      // the app id the push channel is opened with; empty: no push notifications
    std::string pushServerUrl;  // the server whose push channel the app listens on; empty: none
    // The desktop window: its last size and mode, which the app writes back when it closes.
    int windowWidth = 1280, windowHeight = 720;
    bool fullscreen = false;
    // Stronger outlines, a suit palette that colour-blind players tell apart, bolder marks.
    bool highContrast = false;
    // ---- The room server ----
    // Where it is, "http://host:port" or "https://host:port"; empty: the app hosts one itself (see
    // docs/settings.md).
    std::string serverUrl;
    // PEM certificates trusted beside the system's store for an https:// server (and push server):
    // the operator's own CA. Empty: the system's store alone.
    std::string serverCaFile;
    // The port an app hosting the room server listens on, and where a second app on the same machine
    // finds it; also the port of a `serverUrl` that names none.
    int32_t localServerPort = 41717;
    // The game's identifier on the server, and the one account password every device shares.
    std::string gameId = "velmora";
    std::string sharedPassword = kSharedPasswordDefault;
    // Not a setting: while this app hosts the room server on the LAN (--host), the address friends
    // pass to --server, shown in the waiting room.
    std::string lanServerUrl;

    // Applies one "key=value" setting; false (with `error` set) for an unknown key or a bad value.
    bool Set(const std::string& key, const std::string& value, std::string* error);
    // Reads a settings JSON object from a file; a missing file is fine, a bad one is an error (one
    // that isn't JSON names the line and column where it goes wrong).
    bool LoadFile(const std::string& path, std::string* error);
    // Writes these settings into the file, keeping every other entry it holds; the file is replaced
    // whole, so a failed write leaves the old one. False (with `error` set) when it can't be written,
    // or holds something other than a settings object, which is then left alone.
    // `<data dir>/settings.json`, the file the values are read from and written back to.
    std::string SettingsFile() const;
    static bool StoreInFile(const std::string& path, const std::map<std::string, std::string>& values,
                            std::string* error);
    // Key → current value, for documentation and `--help`; a secret shows only whether it is set.
    std::map<std::string, std::string> Describe() const;
};

}  // namespace Morvane
