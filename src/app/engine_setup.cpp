#include "app/engine_setup.h"

#include <filesystem>

#include "app/showcase_scene.h"
#include "game/card_showcase_scene.h"
#include "game/game_scene.h"
#include "game/single_player_start.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/net/desktop_push_client.h"
#include "platform/net/served_ad_network.h"
#include "platform/services/assets.h"
#include "platform/services/host_device.h"
#include "platform/services/libnotify_notifier.h"
#include "platform/services/offline_ad_network.h"
#include "platform/services/push_prompt.h"
#include "platform/services/share_sheet.h"
#include "platform/services/vibrator.h"
#include "platform/storage/sqlite_pref_store.h"
#include "platform/ui/event_system.h"
#include "profile/player_info.h"
#include "rooms/first_scene.h"
#include "shell/shell_scenes.h"
#include "shell/social_clients.h"
#include "shell/splash_screen.h"

#ifdef VELMORA_HAS_WEB
#include "platform/desktop/sdl_image_decoder.h"
#include "platform/web/browser_notifier.h"
#include "platform/web/fetch_web_client.h"
#include "platform/web/web_facebook_client.h"
#include "platform/web/web_gallery.h"
#include "platform/web/web_google_sign_in.h"
#include "platform/web/web_pref_store.h"
#include "platform/web/web_share_sheet.h"
#else
#include "platform/net/curl_web_client.h"
#endif
#ifdef VELMORA_HAS_DESKTOP
#include "platform/desktop/clipboard_share_sheet.h"
#include "platform/desktop/desktop_runner.h"
#include "platform/desktop/folder_gallery.h"
#include "platform/desktop/sdl_image_decoder.h"
#endif

namespace Morvane {

namespace {

// Desktops have no vibrator: the request goes to the log.
class LoggingVibrator : public engine::Vibrator {
public:
    void Vibrate(int milliseconds) override {
        engine::Log::Debug("vibrate " + std::to_string(milliseconds) + " ms");
    }
};

#ifdef VELMORA_HAS_DESKTOP
class DesktopDevice : public engine::HostDevice {
public:
    using HostDevice::HostDevice;
    void OpenURL(const std::string& url) override {
        HostDevice::OpenURL(url);
        engine::OpenUrlWithSdl(url);
    }
};
#endif

// Opens the scene named on the command line once the holder's objects have all been created.
class FirstScreen : public engine::Component {
public:
    explicit FirstScreen(std::string next) : next_(std::move(next)) {}

protected:
    void Start() override {
        // The game is entered as the lobby enters it: balance check and stake first. The first scene
        // has no message box to say no with, so a refused game opens the home screen instead of
        // leaving the window empty.
        if (next_ == "Game") {
            if (PlayerInfo::Instance && StartSinglePlayerGame(*PlayerInfo::Instance)) return;
            engine::Log::Warning("The balance can't cover a game's stake: opening the home screen");
            gameObject()->engine().LoadScene("Home");
        } else {
            gameObject()->engine().LoadScene(next_);
        }
    }

private:
    std::string next_;
};

// Pictures are decoded with SDL_image wherever the desktop library is built: decoding needs no
// window, so headless runs see the same pictures.
// The gallery's chooser is drawn in the game's own window, so headless runs have it as well.
engine::ImageDecoder* InstallDecoder(engine::Engine& engine) {
#if defined(VELMORA_HAS_WEB)
    auto decoder = std::make_shared<engine::SdlImageDecoder>();
    engine.SetService<engine::ImageDecoder>(decoder);
    engine.SetService<engine::Gallery>(std::make_shared<engine::WebGallery>());
    return decoder.get();
#elif defined(VELMORA_HAS_DESKTOP)
    auto decoder = std::make_shared<engine::SdlImageDecoder>();
    engine.SetService<engine::ImageDecoder>(decoder);
    engine.SetService<engine::Gallery>(std::make_shared<engine::FolderGallery>(engine));
    return decoder.get();
#else
    (void)engine;
    return nullptr;
#endif
}

// The push client asks the player in the game's window; without a notifier what arrives is logged. Its
// server is the room server unless a push server of its own is set.
void InstallPush(engine::Engine& engine, const AppConfig& config, std::shared_ptr<engine::Device> device,
                 std::shared_ptr<engine::Notifier> notifier) {
    auto ask = [&engine](std::function<void(bool)> answer) {
#ifdef VELMORA_HAS_WEB
        // The browser's own question follows the player's "Allow", while the tap still counts as theirs.
        answer = [&engine, answer = std::move(answer)](bool allowed) {
            if (!allowed) return answer(false);
            engine::AskBrowserForNotifications([&engine, answer](bool granted) {
                engine.mainThread.Post([answer, granted] { answer(granted); });
            });
        };
#endif
        engine::ShowPushPrompt(engine, "Velmora", std::move(answer));
    };
    engine::PushChannelOptions channel;
    channel.caFile = config.serverCaFile;
    engine.SetService<engine::PushService>(std::make_shared<engine::DesktopPushClient>(
        engine.mainThread, std::move(device), std::move(notifier), ask,
        engine::DesktopPushOptions{config.pushServerUrl.empty() ? config.serverUrl : config.pushServerUrl,
                                   config.dataDir, channel}));
}

void InstallCommon(engine::Engine& engine, const AppConfig& config, std::shared_ptr<engine::Device> device,
                   std::shared_ptr<engine::Notifier> notifier) {
    engine::ImageDecoder* decoder = InstallDecoder(engine);
    std::error_code ec;
    std::filesystem::create_directories(config.dataDir, ec);
    engine.SetService<AppConfig>(std::make_shared<AppConfig>(config));
    const std::string prefsPath =
        (std::filesystem::path(config.dataDir) / engine::SqlitePrefStore::kFileName).string();
#ifdef VELMORA_HAS_WEB
    // A page's files live in memory until synced to IndexedDB; the browser fetches.
    engine.SetService<engine::PrefStore>(std::make_shared<engine::WebPrefStore>(prefsPath));
    engine.SetService<engine::WebClient>(std::make_shared<engine::FetchWebClient>(engine.mainThread));
#else
    engine.SetService<engine::PrefStore>(std::make_shared<engine::SqlitePrefStore>(prefsPath));
    engine.SetService<engine::WebClient>(std::make_shared<engine::CurlWebClient>(engine.mainThread));
#endif
    InstallPush(engine, config, device, std::move(notifier));
    engine.SetService<engine::Device>(std::move(device));
    auto assets = std::make_shared<engine::Assets>("", decoder);
    // Which copy of the pictures and sounds a run uses (installed, build tree, $VELMORA_ASSETS).
    engine::Log::Info("Assets from " + assets->dir());
    engine.SetService<engine::Assets>(std::move(assets));
    engine.SetService<engine::MainAdNetwork>(
        std::make_shared<engine::ServedAdNetwork>(engine, config.adServerUrl, config.adAppId));
    engine.SetService<engine::BackupAdNetwork>(std::make_shared<engine::OfflineAdNetwork>(
        engine,
        engine::OfflineAdNetwork::Fill{config.adBackupRewardedPerHour, config.adBackupInterstitialGap}));
    engine::EventSystem::Install(engine);
    RegisterScenes(engine);
}

}  // namespace

void SetupHeadlessEngine(engine::Engine& engine, const AppConfig& config) {
    InstallCommon(engine, config, std::make_shared<engine::HostDevice>(config.dataDir, config.packageId),
                  nullptr);
    engine.SetService<engine::AudioBackend>(std::make_shared<engine::RecordingAudio>());
    engine.SetService<engine::Vibrator>(std::make_shared<engine::RecordingVibrator>());
    // As on a desktop: what is shared lands on a (here imagined) clipboard.
    auto share = std::make_shared<engine::RecordingShareSheet>();
    share->result = engine::ShareSheet::Result::Copied;
    engine.SetService<engine::ShareSheet>(share);
}

void SetupDesktopEngine(engine::Engine& engine, const AppConfig& config) {
#ifdef VELMORA_HAS_DESKTOP
    InstallCommon(engine, config, std::make_shared<DesktopDevice>(config.dataDir, config.packageId),
                  std::make_shared<engine::LibnotifyNotifier>("Velmora"));
    // The sound device belongs to the window's SDL session: RunDesktop opens it and closes it again.
    engine.SetService<engine::Vibrator>(std::make_shared<LoggingVibrator>());
    engine.SetService<engine::ShareSheet>(std::make_shared<engine::ClipboardShareSheet>());
    // Sign-in sends the player to the providers' pages, so only a desktop with a browser has it.
    InstallSocialClients(engine, config, std::make_shared<engine::XdgBrowser>());
#else
    SetupHeadlessEngine(engine, config);
#endif
}

#ifdef VELMORA_HAS_WEB
void SetupWebEngine(engine::Engine& engine, const AppConfig& config) {
    InstallCommon(engine, config, std::make_shared<engine::HostDevice>(config.dataDir, config.packageId),
                  std::make_shared<engine::BrowserNotifier>());
    // The sound device belongs to the page's SDL session: RunWeb opens it.
    engine.SetService<engine::Vibrator>(std::make_shared<LoggingVibrator>());
    engine.SetService<engine::ShareSheet>(std::make_shared<engine::WebShareSheet>());
    // Sign-in through the providers' web redirects, with the desktop's settings.
    if (!config.googleClientId.empty())
        engine.SetService<engine::GoogleSignIn>(
            std::make_shared<engine::WebGoogleSignIn>(engine::WebGoogleSettings{
                config.googleClientId, config.googleClientSecret, config.googleAuthorizationUrl,
                config.googleTokenUrl, config.googleUserInfoUrl, double(config.googleSignInTimeout)}));
    // Facebook's login dialog through the same window; a page needs no client token.
    if (!config.facebookAppId.empty())
        engine.SetService<engine::FacebookClient>(std::make_shared<engine::WebFacebookClient>(
            engine.mainThread,
            engine::WebFacebookSettings{config.facebookAppId, config.facebookDialogUrl,
                                        config.facebookGraphUrl, double(config.googleSignInTimeout)}));
}
#endif

void RegisterScenes(engine::Engine& engine) {
    engine.RegisterScene(kFirstScene, [](engine::Engine& e) { BuildSplashScene(e); });
    engine.RegisterScene("Login", [](engine::Engine& e) { BuildLoginScene(e); });
    engine.RegisterScene("Home", [](engine::Engine& e) { BuildHomeScene(e); });
    engine.RegisterScene("Game", [](engine::Engine& e) { BuildGameScene(e); });
    engine.RegisterScene("CardShowcase", [](engine::Engine& e) { BuildCardShowcaseScene(e); });
    engine.RegisterScene("Showcase", [](engine::Engine& e) { BuildShowcaseScene(e); });
}

void StartApp(engine::Engine& engine, const std::string& next) {
    engine.LoadSceneNow(kFirstScene);
    if (next.empty()) return;
    // A scene named on the command line takes the splash screen's place.
    if (engine::GameObject* splash = engine.FindPath(kFirstScene))
        if (auto* screen = splash->GetComponent<SplashScreen>()) screen->SetEnabled(false);
    engine.Create("FirstScreen")->AddComponent<FirstScreen>(next);
}

}  // namespace Morvane
