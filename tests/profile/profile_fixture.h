#pragma once
// One run of the app's first scene on faked platform services (store, device, sound, vibrator, web,
// settings): the persistent holder with the profile is built and started. Layers above pass the builder
// of their own, fuller holder. A test that needs a second
// run of the app makes a new run from what the first one committed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/headless/headless_runner.h"
#include "platform/net/fake_web_client.h"
#include "platform/services/assets.h"
#include "platform/services/fake_device.h"
#include "platform/services/vibrator.h"
#include "profile/app_config.h"
#include "profile/do_not_destroy.h"
#include "profile/fake_services.h"
#include "profile/persistent_holder.h"
#include "profile/player_info.h"
#include "profile/recording_pref_store.h"

namespace Morvane::testing {

using Stored = std::map<std::string, engine::PrefStore::Value>;
using HolderBuilder = void (*)(engine::Engine&);

// The holder as far as the profile layer knows it: the holder and the profile.
inline void BuildProfileHolder(engine::Engine& engine) {
    CreatePersistentHolder(engine)->SetActive(true);
}

struct ProfileRun {
    explicit ProfileRun(Stored stored = {}, AppConfig settings = {}, HolderBuilder build = BuildProfileHolder)
        : prefs(std::make_shared<RecordingPrefStore>(std::move(stored))),
          config(std::make_shared<AppConfig>(std::move(settings))) {
        InstallFakeServices(engine, prefs, device, audio, vibrator, web, config);
        build(engine);
        runner.Frame(0);  // the holder's components start
    }

    PlayerInfo& Profile() const { return *PlayerInfo::Instance; }
    DoNotDestroy& Holder() const { return *DoNotDestroy::Instance; }
    const Stored& Committed() const { return prefs->Committed(); }
    // The latest commit that wrote the balance wrote the ledger too: the movement was one transaction.
    bool BalanceCommittedWithItsLedgerEntry() const {
        for (auto it = prefs->commits.rbegin(); it != prefs->commits.rend(); ++it)
            if (it->count("Coins")) return it->count("coinhistory") == 1;
        return false;
    }
    std::vector<std::string> Clips() const {
        std::vector<std::string> names;
        for (const auto& p : audio->played) names.push_back(p.clip);
        return names;
    }

    engine::Engine engine;
    engine::HeadlessRunner runner{engine, 0.05};
    std::shared_ptr<RecordingPrefStore> prefs;
    std::shared_ptr<engine::FakeDevice> device = std::make_shared<engine::FakeDevice>();
    std::shared_ptr<engine::RecordingAudio> audio = std::make_shared<engine::RecordingAudio>();
    std::shared_ptr<engine::RecordingVibrator> vibrator = std::make_shared<engine::RecordingVibrator>();
    std::shared_ptr<engine::FakeWebClient> web = std::make_shared<engine::FakeWebClient>(engine.mainThread);
    std::shared_ptr<AppConfig> config;
};

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Random::ClearScript();
        engine::Random::Seed(11);
        engine::Log::ClearCaptured();
    }
    void TearDown() override { engine::Random::ClearScript(); }

    // A new run of the app; the previous one ends first, as only one engine runs at a time.
    ProfileRun& Launch(Stored stored = {}, AppConfig settings = {}) {
        run.reset();
        run = std::make_unique<ProfileRun>(std::move(stored), std::move(settings), holderBuilder);
        return *run;
    }

    // A screen of the current scene, to call the shared services on.
    GameManager& Screen() {
        if (!screen) screen = run->engine.Create("Screen")->AddComponent<GameManager>();
        return *screen;
    }

    bool LogHas(const std::string& piece) const {
        for (const auto& line : engine::Log::Captured())
            if (line.find(piece) != std::string::npos) return true;
        return false;
    }

    HolderBuilder holderBuilder = BuildProfileHolder;
    std::unique_ptr<ProfileRun> run;
    GameManager* screen = nullptr;
};

}  // namespace Morvane::testing
