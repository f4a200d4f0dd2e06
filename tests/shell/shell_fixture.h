#pragma once
// The shared fixture of the shell tests: one run of the app on a headless engine with every platform
// service faked (the Google and Facebook clients only when a test asks for them), the app's scenes
// registered, and helpers to launch, reach a scene and press things by path as a player would.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "game/game_scene.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/headless/headless_runner.h"
#include "platform/net/fake_web_client.h"
#include "platform/services/fake_device.h"
#include "platform/services/fake_social_clients.h"
#include "platform/services/share_sheet.h"
#include "platform/storage/memory_pref_store.h"
#include "platform/ui/event_system.h"
#include "platform/ui/text.h"
#include "profile/do_not_destroy.h"
#include "profile/fake_services.h"
#include "profile/player_info.h"
#include "rooms/server_code.h"
#include "rooms/static_data.h"
#include "shell/home_screen.h"
#include "shell/shell_scenes.h"

namespace Morvane::testing {

using Stored = std::map<std::string, engine::PrefStore::Value>;

// A returning guest: signed in, named, with a balance.
inline Stored ReturningGuest(int coins = 15000) {
    return {{"login", 1},
            {"username", std::string("Guest_417")},
            {"userimage", std::string("3")},
            {"Coins", coins},
            {"userid", std::string("device-1")}};
}

class ShellTest : public ::testing::Test {
protected:
    engine::Engine engine;
    engine::HeadlessRunner runner{engine, 0.05};
    std::shared_ptr<engine::MemoryPrefStore> prefs;
    std::shared_ptr<engine::FakeDevice> device = std::make_shared<engine::FakeDevice>();
    std::shared_ptr<engine::RecordingAudio> audio = std::make_shared<engine::RecordingAudio>();
    std::shared_ptr<engine::RecordingVibrator> vibrator = std::make_shared<engine::RecordingVibrator>();
    std::shared_ptr<engine::FakeWebClient> web = std::make_shared<engine::FakeWebClient>(engine.mainThread);
    std::shared_ptr<AppConfig> config = std::make_shared<AppConfig>();
    std::shared_ptr<engine::RecordingShareSheet> share = std::make_shared<engine::RecordingShareSheet>();
    std::shared_ptr<engine::FakeGoogleSignIn> google;
    std::shared_ptr<engine::FakeFacebookClient> facebook;
    engine::EventSystem* events = nullptr;
    // Decodes the app's pictures when set (tests that draw the screens); without one a sprite has no pixels.
    engine::ImageDecoder* pictures = nullptr;

    void SetUp() override {
        engine::Random::ClearScript();
        engine::Random::Seed(5);
        engine::Log::ClearCaptured();
        StaticData::ballTime = 6.0f;
    }
    void TearDown() override { engine::Random::ClearScript(); }

    // Installs the social clients; call before Launch.
    void WithSocialClients() {
        google = std::make_shared<engine::FakeGoogleSignIn>();
        facebook = std::make_shared<engine::FakeFacebookClient>();
        engine.SetService<engine::GoogleSignIn>(google);
        engine.SetService<engine::FacebookClient>(facebook);
    }

    // The app's first scene on a store holding `stored`, and its first frame.
    void Launch(Stored stored = {}) {
        prefs = std::make_shared<engine::MemoryPrefStore>(std::move(stored));
        InstallFakeServices(engine, prefs, device, audio, vibrator, web, config);
        engine.GetService<engine::Assets>()->SetDecoder(pictures);
        engine.SetService<engine::ShareSheet>(share);
        events = &engine::EventSystem::Install(engine);
        engine.RegisterScene("Splash", [](engine::Engine& e) { BuildSplashScene(e); });
        engine.RegisterScene("Login", [](engine::Engine& e) { BuildLoginScene(e); });
        engine.RegisterScene("Home", [](engine::Engine& e) { BuildHomeScene(e); });
        engine.RegisterScene("Game", [](engine::Engine& e) { BuildGameScene(e); });
        engine.LoadSceneNow("Splash");
        runner.Frame(0);
    }

    // Frames until `done`, for at most 5 s of real time: for the tests whose network is real (a room
    // server on loopback answers on its own thread).
    template <typename F>
    bool Until(F done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            runner.Frame(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Runs until `scene` is loaded and has had a frame to start; false if not within `limit` seconds.
    bool Reaches(const std::string& scene, double limit = 5) {
        if (!runner.AdvanceUntil([&] { return engine.sceneName() == scene; }, limit)) return false;
        runner.Frame(0);
        return true;
    }
    // A returning guest's launch, on to the started home screen.
    HomeScreen& LaunchHome(Stored stored = ReturningGuest()) {
        Launch(std::move(stored));
        EXPECT_TRUE(Reaches("Home"));
        EXPECT_NE(HomeScreen::Instance, nullptr);
        return *HomeScreen::Instance;
    }

    PlayerInfo& Profile() { return *PlayerInfo::Instance; }
    ServerCode& Server() { return *ServerCode::Instance; }

    engine::GameObject* At(const std::string& path) const { return engine.FindPath(path); }
    // A press as the player makes it; fails the test with the reason when the object can't be pressed.
    bool Press(const std::string& path) {
        std::string why;
        bool ok = events->Click(At(path), &why);
        EXPECT_TRUE(ok) << path << ": " << why;
        runner.Frame(0);
        return ok;
    }
    std::string TextAt(const std::string& path) const {
        engine::GameObject* o = At(path);
        auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
        return t ? t->text : "<no label at " + path + ">";
    }
    bool Shown(const std::string& path) const {
        engine::GameObject* o = At(path);
        return o && o->activeInHierarchy();
    }

    // The back key, pressed once, and the frame that sees it.
    void PressBack() {
        engine.input.backDown = true;
        runner.Frame(0.01);
    }

    // The message of the shared message box, or "" while it is hidden.
    std::string Message() const {
        DoNotDestroy* holder = DoNotDestroy::Instance;
        if (!holder || !holder->messageBox || !holder->messageBox->activeInHierarchy() || !holder->message)
            return "";
        return holder->message->text;
    }

    std::vector<std::string> Clips() const {
        std::vector<std::string> out;
        for (auto& p : audio->played) out.push_back(p.clip);
        return out;
    }
    bool LogHas(const std::string& piece) const {
        for (const auto& line : engine::Log::Captured())
            if (line.find(piece) != std::string::npos) return true;
        return false;
    }
};

}  // namespace Morvane::testing
