#pragma once
// The rules-only autoplay (`--rules`): the app starts and signs in as in any autoplay run, and from the
// home screen on every game is played on the rules alone (`Round`), with no scene and no frames: the
// same deal, draw order, marks, claims, payout, ledger and achievements, and the same moments on the
// virtual clock, so the adverts the results ask for answer as they do after a played game. The
// report lines, the summary and the stored profile come out byte for byte as the scene's would.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/autoplay_player.h"
#include "game/autoplay_record.h"
#include "table/round.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace Morvane {

class ResultDialog;

class AutoplayRules {
public:
    using Outcome = AutoplayPlayer::Outcome;

    // As AutoplayPlayer's: `seed` is the first game's, game n is dealt from seed + n − 1.
    AutoplayRules(engine::Engine& engine, int games, uint64_t seed, double markDelay, bool detailed,
                  std::function<void(const AutoplayRecord&)> onGame);
    ~AutoplayRules();
    AutoplayRules(const AutoplayRules&) = delete;
    AutoplayRules& operator=(const AutoplayRules&) = delete;

    void SetRefill(int32_t coins, std::function<void(const AutoplayRefill&)> onRefill);
    void NumberFrom(int firstGame) { firstGame_ = firstGame; }

    // Plays the games from the home screen, reached at `homeAt` on the game clock, to the end of the
    // run; the shared generator is seeded for the first game already.
    void Play(double homeAt);

    Outcome outcome() const { return outcome_; }
    const std::string& reason() const { return reason_; }
    int gamesPlayed() const { return played_; }

private:
    // Virtual seconds of the trips the scenes take: from the press on the home screen to the game
    // screen's start, the same with a refused stake and a refill in between, and from the press of the
    // results' home button to the next game's start, counted from the whole second it falls in.
    static constexpr double kHomeToGame = 4;
    static constexpr double kRefillTrip = 2;
    static constexpr double kResultsToGame = 5;

    // The lobby's balance check before a game; false when the run ends there.
    bool Lobby();
    // One game from the game screen's start at `start`; returns when its results have paid out and
    // the player is about to go home.
    double PlayGame(double start);
    // The player's press of a drawn card's cell and of the panels it completes.
    void MarkCard(Round& round, int card, double t);
    // Records the kinds closed since the last look, as the player sees them.
    void NoteClosures(const Round& round, double t);
    // The next frame of the results after `after`: the next whole second, or an earlier deadline the
    // game scene still had.
    double NextFrame(double after) const;
    void SetClock(double t);

    engine::Engine& engine_;
    const int games_;
    const uint64_t seed_;
    const double markDelay_;
    const bool detailed_;
    std::function<void(const AutoplayRecord&)> onGame_;
    int32_t refillCoins_ = 0;
    std::function<void(const AutoplayRefill&)> onRefill_;
    int firstGame_ = 1;

    Outcome outcome_ = Outcome::Running;
    std::string reason_;
    int played_ = 0;
    int refills_ = 0;  // before the game about to start
    int32_t coinsBefore_ = 0;
    int32_t levelBefore_ = 0;
    int32_t stake_ = 0;

    // The coin rules, the payout and the achievements as the results dialog has them, on an object
    // that is never shown.
    engine::GameObject* holder_ = nullptr;
    ResultDialog* rules_ = nullptr;

    // One game's bookkeeping, its storage kept from game to game.
    AutoplayRecord record_;
    int me_ = 0;
    double start_ = 0;         // the game screen's start on the game clock
    double lastClosure_ = -1;  // the last kind closed, on the game clock
    std::array<bool, kTargetCount> pressed_{};
    std::array<bool, kTargetCount> seen_{};
    // The player's presses, a mark delay after each card was shown, in the order the cards came.
    struct Press {
        double at;
        int card;
    };
    std::vector<Press> presses_;
    std::vector<std::string> taken_;
    std::vector<std::string> avatars_;
    // The game scene's timers still running when the results show: the bots' looks, the board's hints
    // a second after a mark, the claim popup's close and a second way to the results.
    std::vector<double> lateDeadlines_;
};

}  // namespace Morvane
