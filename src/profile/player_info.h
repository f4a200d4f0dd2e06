#pragma once
// The player's profile: every value written through to the preference store at once, the coin
// ledger, the achievements and the bot names. Lives on the persistent holder's object.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/instance_fallback.h"
#include "profile/achievements.h"
#include "profile/coin_history.h"
#include "profile/game_manager.h"

namespace Morvane {

class PlayerInfo : public GameManager {
public:
    static PlayerInfo* Instance;

    // Shows a new balance and level label ("Level : 01") on the home screen. The home screen sets it
    // while it exists and clears it when it goes; while it is empty a balance change only stores.
    static std::function<void(const std::string& coins, const std::string& level)> homeScreenLabels;
    // "Level : " and the level with at least two digits.
    static std::string LevelLabel(int32_t level);

    std::vector<CoinHistory> coinHistory;
    std::vector<Achievements> achievements;
    std::optional<std::vector<std::string>> playerName;  // bot names; absent when no file is set
    PlayType playType = PlayType::Play;
    int32_t defaultCoins = 0;    // set from the settings before the object awakes
    std::string playerNameFile;  // path of the bot-name text; empty: none

    // Stored properties: each write stores and commits at once.
    int32_t login() const { return _login; }
    void login(int32_t v);
    const std::string& userID() const { return _userID; }
    void userID(const std::string& v);
    const std::string& userName() const { return _userName; }
    void userName(const std::string& v);
    int32_t coins() const { return _coins; }
    void coins(int32_t v);
    const std::string& userImage() const { return _userImage; }
    void userImage(const std::string& v);
    int32_t sound() const { return _sound; }
    void sound(int32_t v);
    // The effects and the card calls, each on its own (1 on, 0 off); either plays only with sound on too.
    int32_t effects() const { return _effects; }
    void effects(int32_t v);
    int32_t voice() const { return _voice; }
    void voice(int32_t v);
    int32_t vibration() const { return _vibration; }
    void vibration(int32_t v);
    int32_t totalPlayed() const { return _totalPlayed; }
    void totalPlayed(int32_t v);
    int32_t totalWin() const { return _totalWin; }
    void totalWin(int32_t v);

    // ---- Coins: every movement of the balance comes through MoveCoins ----
    // Credits (Add) or debits (Minuse) `amount`: a credit stops at the 32-bit maximum, a debit at 0.
    // With a ledger action the movement is also recorded in the ledger (the amount asked, Credit or
    // Debit by the direction); balance and ledger entry are stored in one commit.
    void MoveCoins(CoinAction direction, int32_t amount, std::optional<Actions> ledger);
    // A movement the ledger does not show (the first Facebook sign-in bonus).
    void UpdateCoins(CoinAction action, int32_t amount);
    // Appends one ledger entry dated now, keeping the newest kMaxCoinHistory, and stores the ledger.
    void RecordCoins(Actions action, int32_t coins, TransactionType type);

    void InitializeAchievements();
    void SaveAchievements();
    // The two ways progress moves, each leaving a claimed record alone. Completion: an unclaimed
    // record becomes full (stored even when it already was). Counting: an unclaimed record below
    // `cap` moves on by one.
    void CompleteAchievement(const std::string& id);
    // The record with this id; null when the list lacks it.
    Achievements* FindAchievement(const std::string& id);
    void CountAchievement(const std::string& id, float cap);

    // While one is in scope, every write of the profile waits for the outermost to end, which commits
    // them all at once: what belongs together (a stake, its ledger entry and the game counted) is stored
    // whole or not at all, whatever stops the app in between.
    class OneCommit {
    public:
        explicit OneCommit(PlayerInfo& profile) : profile_(profile) { ++profile_.commitHold_; }
        ~OneCommit() {
            if (--profile_.commitHold_ == 0) profile_.Commit();
        }
        OneCommit(const OneCommit&) = delete;
        OneCommit& operator=(const OneCommit&) = delete;

    private:
        PlayerInfo& profile_;
    };

    // For a simulation of thousands of games only: while on, writes wait in the store uncommitted and
    // the ledger is kept in memory only, so a game costs no commit and no ledger text; CommitBatch
    // stores the ledger and commits what waits. Off (the app's way), every write commits as it returns.
    void CommitInBatches(bool on);
    void CommitBatch();

protected:
    void Awake() override;  // profile creation
    void Start() override;  // profile start
    void OnDestroy() override;

private:
    // Stores one value; committed at once, or by the outermost OneCommit in progress.
    void StoreInt(const char* key, int32_t value);
    void StoreString(const char* key, const std::string& value);
    void Commit();

    int commitHold_ = 0;  // OneCommit scopes in progress
    bool batched_ = false;
    bool ledgerWaits_ = false;  // the ledger changed since it was last stored, in batches
    // The profile that was current before this one, restored if this one goes first (a second holder
    // that removes itself must not leave the run without a profile).
    engine::InstanceFallback<PlayerInfo> instanceSlot_;

    int32_t _login = 0;
    std::string _userID;
    std::string _userName;
    int32_t _coins = 0;
    std::string _userImage;
    int32_t _sound = 0;
    int32_t _effects = 1;
    int32_t _voice = 1;
    int32_t _vibration = 0;
    int32_t _totalPlayed = 0;
    int32_t _totalWin = 0;
};

}  // namespace Morvane
