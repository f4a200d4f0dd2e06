#pragma once
// AutoplayPlayer: the simulated player of the autoplay. It lives on a persistent object and, game
// after game, presses the cell of every drawn card a fixed delay after the card is shown, presses a
// target panel the moment its hand is marked, records what happens and goes home from the results.
// When the lobby refuses the stake it can top the balance up and play on.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/autoplay_record.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace engine {
class EventSystem;
}

namespace Morvane {

class GameScreen;
class ResultDialog;

class AutoplayPlayer : public engine::Component {
public:
    // AtHome: stopped on the home screen before its first game, as StopAtHome asked.
    enum class Outcome { Running, Done, OutOfCoins, Stuck, AtHome };

    // `seed` is the first game's; game n is seeded with seed + n − 1 when it starts from the results.
    AutoplayPlayer(int games, uint64_t seed, double markDelay, bool detailed,
                   std::function<void(const AutoplayRecord&)> onGame);

    // When the lobby refuses the stake, the balance is set to `coins` and the game is started again,
    // once; `onRefill` hears of each top-up. 0 (the default) ends the run there instead.
    void SetRefill(int32_t coins, std::function<void(const AutoplayRefill&)> onRefill);
    // Records number the games from `firstGame` (a share of a longer run); the seeds stay as above.
    void NumberFrom(int firstGame) { firstGame_ = firstGame; }
    // Rules-only runs: the player starts the app and signs in as in any run, and stops on the home
    // screen the moment it would open the lobby; the games are then played without the scenes.
    void StopAtHome() { stopAtHome_ = true; }
    // The game clock's time when the run stopped.
    double stoppedAt() const { return stoppedAt_; }

    Outcome outcome() const { return outcome_; }
    // Why the run stopped early, for the user.
    const std::string& reason() const { return reason_; }
    int gamesPlayed() const { return played_; }
    int wins() const { return wins_; }
    static uint64_t GameSeed(uint64_t first, int game) { return first + uint64_t(game - 1); }

protected:
    void Awake() override;
    // After the frame's timers ran: what was drawn or claimed in this frame happened at this time.
    void LateUpdate() override;

private:
    enum class Phase { WaitingForGame, Playing, Results };

    void WatchForGame();
    // Closes the lobby's refusal and tops the balance up; false when there is nothing left to try.
    bool Refill();
    void EnterGame();
    void BeginGame();
    void WatchGame();
    void FinishGame();
    void PressCell(const std::string& card);
    // Presses every open panel whose hand is fully marked, in kind order.
    void PressCompleteHands();
    // Records kinds closed since the last look, with the time and the claimer.
    void NoteClaims();
    bool Press(engine::GameObject* target);
    void Stop(Outcome outcome, std::string reason);
    double Now() const;

    const int games_;
    const uint64_t seed_;
    const double markDelay_;
    const bool detailed_;  // players, ledger and achievements too, for the report
    std::function<void(const AutoplayRecord&)> onGame_;
    int32_t refillCoins_ = 0;
    std::function<void(const AutoplayRefill&)> onRefill_;
    bool refilled_ = false;  // since the last game started
    int firstGame_ = 1;
    bool stopAtHome_ = false;
    double stoppedAt_ = 0;

    engine::EventSystem* events_ = nullptr;
    Outcome outcome_ = Outcome::Running;
    std::string reason_;
    Phase phase_ = Phase::WaitingForGame;
    double phaseSince_ = 0;
    int played_ = 0;
    int wins_ = 0;

    // Seen while waiting, so they describe the balance before the stake is taken.
    int32_t coinsBefore_ = 0;
    int32_t levelBefore_ = 0;

    // The scene whose way into the game was pressed, so each scene is pressed once.
    engine::Ref<engine::GameObject> pressedIn_;
    GameScreen* screen_ = nullptr;
    ResultDialog* dialog_ = nullptr;
    AutoplayRecord record_;
    size_t drawsSeen_ = 0;
    std::array<bool, kTargetCount> closed_{};
    std::array<bool, kTargetCount> pressed_{};
    std::vector<int32_t> rowClaims_;
};

}  // namespace Morvane
