// One member of a party game for the party tests: a headless app engine that signs in to a room
// server, creates or joins a room, plays the game through the screen as a player would (marking the
// drawn cards of the kinds it goes for and claiming them at once), and reports what its screen showed
// as one JSON line on standard output. The test runs several of these side by side, since an app
// engine's singletons allow one per process.
//
//   party_member --server URL --device ID --room CODE [--create N] [--seed S] [--claim Kind,Kind]
//                [--cut-after CARDS] [--real-time 1] [--late Kind --stall SECONDS]
//
// --create N makes this member the room's creator, which starts the game once N members are in.
// Members with the same --seed are dealt the same hands. --cut-after floods the room after that many
// cards, so that the server closes the connection and the member has to come back. --real-time paces
// the virtual clock by the real one, as an app's is. --late claims that kind at the last moment of the
// window after the 52nd card, on a device that stalled for --stall seconds when that card came.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/game_scene.h"
#include "game/game_screen.h"
#include "game/game_user.h"
#include "game/result_dialog.h"
#include "game/target.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/headless/headless_runner.h"
#include "platform/net/fake_web_client.h"
#include "platform/services/fake_device.h"
#include "platform/services/vibrator.h"
#include "platform/ui/event_system.h"
#include "profile/fake_services.h"
#include "profile/player_info.h"
#include "profile/recording_pref_store.h"
#include "rooms/first_scene.h"
#include "rooms/game_targets.h"
#include "rooms/server_code.h"
#include "rooms/static_data.h"
#include "table/round.h"

using namespace Morvane;
using nlohmann::json;

namespace {

struct Options {
    std::string server, device, room;
    int create = 0;  // members to wait for before starting; 0: join
    uint64_t seed = 1;
    std::vector<Targets> claim;
    size_t cutAfter = 0;
    bool realTime = false;
    std::optional<Targets> late;
    double stall = 0;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--server") o.server = value;
        if (flag == "--device") o.device = value;
        if (flag == "--room") o.room = value;
        if (flag == "--create") o.create = std::stoi(value);
        if (flag == "--seed") o.seed = std::stoull(value);
        if (flag == "--cut-after") o.cutAfter = std::stoul(value);
        if (flag == "--real-time") o.realTime = value == "1";
        if (flag == "--stall") o.stall = std::stod(value);
        if (flag == "--late")
            if (int k = TargetFromName(value); k >= 0) o.late = Targets(k);
        if (flag == "--claim") {
            std::stringstream kinds(value);
            for (std::string kind; std::getline(kinds, kind, ',');)
                if (int k = TargetFromName(kind); k >= 0) o.claim.push_back(Targets(k));
        }
    }
    return o;
}

bool Contains(const std::vector<std::string>& list, const std::string& card) {
    return std::find(list.begin(), list.end(), card) != list.end();
}

class Member {
public:
    explicit Member(Options options) : o_(std::move(options)) {
        Morvane::testing::InstallFakeServices(engine_, prefs_, device_, audio_, vibrator_, web_, config_);
        events_ = &engine::EventSystem::Install(engine_);
        engine_.RegisterScene("Game", [](engine::Engine& e) { BuildGameScene(e); });
        engine_.RegisterScene("Home", [](engine::Engine& e) { e.Create("HomeStandIn"); });
        BuildPersistentHolder(engine_);
        runner_.Frame(0);
        PlayerInfo& profile = *PlayerInfo::Instance;
        profile.userID(o_.device);
        profile.userName(o_.device);  // the name other screens show is the id, so the test can read it
        profile.userImage("1");
        profile.coins(15000);
        profile.totalPlayed(3);
        profile.playType = PlayType::Party;
        ServerCode::Instance->serverUrl = o_.server;
        ServerCode::Instance->bootAmount = profile.GetLevel() * 3000;
    }

    int Run() {
        ServerCode& server = *ServerCode::Instance;
        server.Authentication({});
        if (!Until([&] { return server.player != nullptr; }, "sign-in")) return 1;
        if (o_.create)
            server.CreateNewRoom(o_.room);
        else
            server.JoinRoom(o_.room);
        if (!Until([&] { return Local() != nullptr; }, "room")) return 1;
        Say({{"event", "open"}});

        const size_t members = o_.create ? size_t(o_.create) : 0;
        if (o_.create && !Until([&] { return server.joinedPlayer.size() >= members; }, "members")) return 1;
        // The waiting room's last deal before the start: members with one seed hold the same hands.
        engine::Random::Seed(o_.seed);
        GameTargets::DealAll(*Local());
        coinsBefore_ = PlayerInfo::Instance->coins();
        if (o_.create) server.SendStartParty(o_.device);

        if (!Until([&] { return Finished(); }, "results", true)) return 1;
        Say(Report());
        // Home, as the results' button leaves: the room hears this member go.
        if (auto* dialog = Screen()->winGame->GetComponentInChildren<ResultDialog>(true)) dialog->Home();
        Until([&] { return engine_.sceneName() == "Home"; }, "home");
        return 0;
    }

private:
    // Frames of 0.02 s on the virtual clock, each paced by the network: a frame waits (at most a quarter
    // of its length in real time) for the worker to hand something over. Gives up after 30 s of real
    // time.
    template <typename F>
    bool Until(F done, const char* what, bool play = false) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                json report = Report();
                report["event"] = "timeout";
                report["waitingFor"] = what;
                Say(report);
                return false;
            }
            engine_.mainThread.WaitForWork(0.005);
            runner_.Frame(0.02);
            if (o_.realTime) {
                // An app's frames keep real time: the virtual clock never runs ahead of the real one,
                // and catches up on a frame that took longer (but not on a stall).
                const auto now = std::chrono::steady_clock::now();
                paced_ =
                    std::max(paced_ + std::chrono::milliseconds(20), now - std::chrono::milliseconds(100));
                std::this_thread::sleep_until(paced_);
            }
            if (play) Play();
        }
        return true;
    }

    PlayerData* Local() const {
        for (auto& p : ServerCode::Instance->joinedPlayer)
            if (p->playerID == o_.device) return p.get();
        return nullptr;
    }

    GameScreen* Screen() const { return GameScreen::Current(); }

    // What a quick player does each frame: marks the drawn cards of the hands it goes for and claims a
    // complete one at once.
    void Play() {
        GameScreen* screen = Screen();
        if (screen && screen->winGame->activeSelf() && atResults_.is_null()) atResults_ = Closures();
        if (!screen || screen->winGame->activeSelf()) return;
        if (o_.late && screen->outedCards.size() == 52) return PlayLate(*screen, *o_.late);
        if (o_.cutAfter && !cut_ && screen->outedCards.size() >= o_.cutAfter) {
            // More frames than the room lets a connection send at once: it closes this one.
            for (int i = 0; i < 150; ++i)
                ServerCode::Instance->SendPlayerMessage(o_.device, o_.device, "flood");
            cut_ = true;
        }
        if (screen->reconnecting && screen->reconnecting->activeSelf()) sawReconnecting_ = true;
        for (Targets kind : o_.claim) {
            Target* panel = screen->TargetOf(kind);
            if (screen->ClaimFlag(kind) || panel->loader->activeSelf()) continue;
            if (!std::all_of(panel->cards.begin(), panel->cards.end(),
                             [&](auto& c) { return Contains(screen->outedCards, c); }))
                continue;
            for (const auto& card : panel->cards)
                if (!Contains(screen->selectedCards, card)) events_->Click(screen->cardBoard->Find(card));
            events_->Click(panel->gameObject());
        }
    }

    // The 52nd card is out: the device stalls for a moment, then claims the kind at the last frame of
    // the round's window as its own clock counts it.
    void PlayLate(GameScreen& screen, Targets kind) {
        const double now = engine_.time;
        if (!lastCardAt_) {
            lastCardAt_ = now;
            std::this_thread::sleep_for(std::chrono::duration<double>(o_.stall));
        }
        Target* panel = screen.TargetOf(kind);
        if (screen.ClaimFlag(kind) || panel->loader->activeSelf()) return;
        if (now - *lastCardAt_ < Round::ClaimWindow(StaticData::ballTime) - 0.03) return;
        for (const auto& card : panel->cards)
            if (!Contains(screen.selectedCards, card)) events_->Click(screen.cardBoard->Find(card));
        events_->Click(panel->gameObject());
        lateClaimAt_ = now - *lastCardAt_;
    }

    // Who closed each kind, as the panels show it ("YOU" on the claimer's own screen).
    json Closures() const {
        json closed = json::object();
        GameScreen* screen = Screen();
        for (Targets kind : kAllTargets) {
            if (!screen || !screen->ClaimFlag(kind)) continue;
            Target* panel = screen->TargetOf(kind);
            auto* by = panel->gameObject()->Find("ClaimDone/Shade/By")->GetComponent<engine::Text>();
            closed[TargetName(kind)] = by->text == "YOU" ? o_.device : by->text;
        }
        return closed;
    }

    bool Finished() const {
        GameScreen* screen = Screen();
        auto* dialog = screen ? screen->winGame->GetComponentInChildren<ResultDialog>(true) : nullptr;
        return dialog && dialog->paid() &&
               ServerCode::Instance->drawCheck.verdict != DrawCheck::Verdict::Unchecked;
    }

    json Report() const {
        json report{{"event", "done"}, {"device", o_.device}};
        ServerCode& server = *ServerCode::Instance;
        report["received"] = server.cardsReceived();
        report["ballTime"] = StaticData::ballTime;
        report["coinsBefore"] = coinsBefore_;
        report["coinsAfter"] = PlayerInfo::Instance->coins();
        report["stake"] = server.bootAmount;
        report["fair"] = server.drawCheck.verdict == DrawCheck::Verdict::Fair;
        report["sawReconnecting"] = sawReconnecting_;
        report["atResults"] = atResults_;
        if (lateClaimAt_) report["lateClaimAt"] = *lateClaimAt_;
        bool resumed = false;
        for (const auto& line : engine::Log::Captured())
            if (line.find(ServerCode::kResumedLog) != std::string::npos) resumed = true;
        report["resumed"] = resumed;
        GameScreen* screen = Screen();
        if (!screen) return report;
        report["shown"] = screen->outedCards;
        json kinds = json::object();
        const json closed = Closures();
        for (Targets kind : kAllTargets) {
            Target* panel = screen->TargetOf(kind);
            json entry{{"prize", panel->winAmount}, {"isClaimed", panel->isClaimed}};
            if (closed.contains(TargetName(kind))) entry["closedBy"] = closed[TargetName(kind)];
            kinds[TargetName(kind)] = entry;
        }
        report["kinds"] = kinds;
        json rows = json::array();
        for (GameUser* row : screen->gameUsers) rows.push_back(row->playerId());
        report["rows"] = rows;
        return report;
    }

    static void Say(const json& line) { std::cout << line.dump() << std::endl; }

    Options o_;
    engine::Engine engine_;
    engine::HeadlessRunner runner_{engine_, 0.05};
    std::shared_ptr<Morvane::testing::RecordingPrefStore> prefs_ =
        std::make_shared<Morvane::testing::RecordingPrefStore>();
    std::shared_ptr<engine::FakeDevice> device_ = std::make_shared<engine::FakeDevice>();
    std::shared_ptr<engine::RecordingAudio> audio_ = std::make_shared<engine::RecordingAudio>();
    std::shared_ptr<engine::RecordingVibrator> vibrator_ = std::make_shared<engine::RecordingVibrator>();
    std::shared_ptr<engine::FakeWebClient> web_ = std::make_shared<engine::FakeWebClient>(engine_.mainThread);
    std::shared_ptr<AppConfig> config_ = std::make_shared<AppConfig>();
    engine::EventSystem* events_ = nullptr;
    int32_t coinsBefore_ = 0;
    bool cut_ = false, sawReconnecting_ = false;
    json atResults_;  // the closures when the results opened
    std::optional<double> lastCardAt_, lateClaimAt_;
    std::chrono::steady_clock::time_point paced_;
};

}  // namespace

int main(int argc, char** argv) {
    engine::Log::SetStderrLevel(engine::LogLevel::Error);
    Member member(Parse(argc, argv));
    return member.Run();
}
