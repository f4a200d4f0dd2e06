#pragma once
// The shared fixture of the game tests: a headless engine with every platform service faked, the
// persistent holder built, the "Game" scene registered, and helpers to start a game, move the
// virtual clock relative to the game's start and press things as a player would.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/game_scene.h"
#include "game/game_screen.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/headless/headless_runner.h"
#include "platform/net/fake_web_client.h"
#include "platform/services/assets.h"
#include "platform/services/fake_device.h"
#include "platform/services/vibrator.h"
#include "platform/ui/event_system.h"
#include "profile/app_config.h"
#include "profile/do_not_destroy.h"
#include "profile/fake_services.h"
#include "profile/player_info.h"
#include "profile/recording_pref_store.h"
#include "rooms/first_scene.h"
#include "rooms/server_code.h"
#include "rooms/static_data.h"

namespace Morvane::testing {

class GameFixture : public ::testing::Test {
protected:
    engine::Engine engine;
    engine::HeadlessRunner runner{engine, 0.05};
    std::shared_ptr<RecordingPrefStore> prefs = std::make_shared<RecordingPrefStore>();
    std::shared_ptr<engine::FakeDevice> device = std::make_shared<engine::FakeDevice>();
    std::shared_ptr<engine::RecordingAudio> audio = std::make_shared<engine::RecordingAudio>();
    std::shared_ptr<engine::RecordingVibrator> vibrator = std::make_shared<engine::RecordingVibrator>();
    std::shared_ptr<engine::FakeWebClient> web = std::make_shared<engine::FakeWebClient>(engine.mainThread);
    std::shared_ptr<AppConfig> config = std::make_shared<AppConfig>();
    engine::EventSystem* events = nullptr;

    void SetUp() override {
        engine::Random::ClearScript();
        engine::Random::Seed(7);
        StaticData::ballTime = 6.0f;
        InstallFakeServices(engine, prefs, device, audio, vibrator, web, config);
        events = &engine::EventSystem::Install(engine);
        engine.RegisterScene("Game", [](engine::Engine& e) { BuildGameScene(e); });
        // Where every way out of a game leads; the home screen itself is the shell's.
        engine.RegisterScene("Home", [](engine::Engine& e) { e.Create("HomeStandIn"); });
        BuildPersistentHolder(engine);
        runner.Frame(0);  // the holder's components start
        // A known player: sound and vibration on, 15000 coins, a veteran unless a test says otherwise.
        Profile().sound(1);
        Profile().vibration(1);
        Profile().coins(15000);
        Profile().totalPlayed(3);
        if (Profile().userID().empty()) Profile().userID("local_player");
        Profile().userName("Alex");
        Profile().userImage("2");
    }

    void TearDown() override {
        engine::Random::ClearScript();
        StaticData::ballTime = 6.0f;
    }

    PlayerInfo& Profile() { return *PlayerInfo::Instance; }
    ServerCode& Server() { return *ServerCode::Instance; }

    // Loads "Game" as the lobby's play action leaves things (stake in bootAmount, play type Play) and
    // runs the frame in which the screen starts; `stake` < 0 takes the lobby's level × 3000.
    GameScreen& StartGame(int32_t stake = -1) {
        Server().bootAmount = stake < 0 ? Profile().GetLevel() * 3000 : stake;
        Profile().playType = PlayType::Play;
        engine.LoadSceneNow("Game");
        runner.Frame(0);
        screen = FindScreen();
        EXPECT_NE(screen, nullptr);
        drawOrder.assign(screen->finalCardList.begin(), screen->finalCardList.end());
        return *screen;
    }

    // Runs until the bots are seated and every player row is shown (a few frames after the start).
    void WaitForRows() {
        runner.AdvanceUntil(
            [this] {
                return screen->gameUsers.size() == screen->round().seatCount() &&
                       screen->round().seatCount() >= 5;
            },
            1.0);
    }
    // The bots leave the round (their rows stay), so no bot ever claims.
    void DropBots() {
        WaitForRows();
        for (size_t i = 0; i < screen->round().seatCount(); ++i)
            if (screen->round().seat(int(i)).bot) screen->round().Leave(int(i));
    }

    // When a card of this game comes with a fixed interval (the order as fixed at the start).
    double CardDrawTime(const std::string& card, double interval = 6) const {
        auto it = std::find(drawOrder.begin(), drawOrder.end(), card);
        return 2 + interval * double(it - drawOrder.begin());
    }

    // The back key, pressed once, and the frame that sees it.
    void PressBack() {
        engine.input.backDown = true;
        runner.Frame(0.01);
    }

    const std::string& LocalId() { return Profile().userID(); }
    PlayerData& LocalRecord() { return *Server().joinedPlayer.front(); }

    // Runs until the game has given way to the home scene; false if it hasn't within `limit` seconds.
    bool ReachesHome(double limit = 5) {
        return runner.AdvanceUntil([&] { return engine.sceneName() == "Home"; }, limit) && !FindScreen();
    }

    GameScreen* FindScreen() const {
        for (auto& root : engine.roots())
            if (auto* s = root->GetComponentInChildren<GameScreen>(true)) return s;
        return nullptr;
    }

    // Seconds since the current game screen started.
    double GameTime() const { return engine.time - screen->startTime; }
    // Runs the clock on to `t` seconds after the game screen started (never backwards).
    void AdvanceTo(double t) {
        double left = t - GameTime();
        if (left > 0) runner.Advance(left);
    }
    void Advance(double seconds) { runner.Advance(seconds); }

    // A press as the player makes it; fails the test with the reason when the object can't be pressed.
    bool Click(engine::GameObject* target) {
        std::string why;
        bool ok = events->Click(target, &why);
        EXPECT_TRUE(ok) << (target ? target->path() : std::string("null")) << ": " << why;
        return ok;
    }
    // The same press, for checking that something cannot be pressed.
    bool TryClick(engine::GameObject* target) { return events->Click(target); }

    engine::GameObject* Cell(const std::string& card) const { return screen->cardBoard->Find(card); }
    engine::GameObject* Panel(Targets kind) const { return screen->claimBoard->Find(TargetName(kind)); }

    // Names of the clips played since the game started, in order.
    bool LogHas(const std::string& piece) const {
        for (const auto& line : engine::Log::Captured())
            if (line.find(piece) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> Clips() const {
        std::vector<std::string> out;
        for (auto& p : audio->played) out.push_back(p.clip);
        return out;
    }

    GameScreen* screen = nullptr;
    std::vector<std::string> drawOrder;  // the single-player draw order fixed at the start
};

}  // namespace Morvane::testing
