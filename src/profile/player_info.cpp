/*
 * Loads the player's profile from the preference store, keeps it in memory and writes changes
 * back. Awake reads the values, filling gaps with defaults, and Start adds the coin ledger and the
 * bot names. Setters change the field first and then pass the value to StoreInt or StoreString,
 * which end in Commit. Commit saves at once unless a OneCommit scope is open or batching is on, so
 * related changes can reach the disk together. Stored values of the wrong kind and lists that
 * can't be parsed are copied aside before a default takes their place.
 */
#include "profile/player_info.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>

#include "platform/core/bounded_file.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/services/device.h"
#include "platform/storage/pref_store.h"
#include "profile/date_text.h"

namespace Morvane {

PlayerInfo* PlayerInfo::Instance = nullptr;
std::function<void(const std::string&, const std::string&)> PlayerInfo::homeScreenLabels;

namespace {

// A list of names, one a line: a megabyte is tens of thousands of them.
constexpr size_t kMaxBotNameBytes = 1 << 20;

// Null when the engine has no store service; callers check for it, and the profile then lives in
// memory alone.
engine::PrefStore* Store(const engine::Component& c) {
    return c.gameObject()->engine().GetService<engine::PrefStore>();
}

// Copies a stored value that can't be used, as it is, to key + ".damaged" (replacing an older copy,
// committed by the caller) and logs it, so the caller can go on from its default without losing anything
// silently.
void KeepAside(engine::PrefStore& store, const std::string& key, const std::string& what) {
    std::optional<engine::PrefStore::Value> value = store.Get(key);
    if (!value) return;
    // The copy keeps the kind of the original, a number or a text. The original stays under its
    // own key until something writes there.
    if (const int* number = std::get_if<int>(&*value))
        store.SetInt(key + ".damaged", *number);
    else
        store.SetString(key + ".damaged", std::get<std::string>(*value));
    engine::Log::Error("Stored \"" + key + "\" " + what + "; kept as \"" + key +
                       ".damaged\", using the default");
}

// Whether the stored value under `key` is of the kind asked for; one of the other kind is kept aside.
template <typename T>
bool StoredAs(engine::PrefStore& store, const std::string& key) {
    // A missing key gives false without a log line. A text "500" under "Coins" also gives false,
    // but is first copied to "Coins.damaged".
    std::optional<engine::PrefStore::Value> value = store.Get(key);
    if (!value) return false;
    if (std::holds_alternative<T>(*value)) return true;
    KeepAside(store, key,
              std::is_same_v<T, int> ? "is a text, not a whole number" : "is a number, not a text");
    return false;
}

// Reads a stored JSON list; one that can't be read is kept aside.
template <typename T>
bool ReadStoredList(engine::PrefStore& store, const std::string& key,
                    bool (*reader)(const std::string&, std::vector<T>&), std::vector<T>& out) {
    // False covers three cases: no value, a value that isn't a text, and a text the reader
    // rejects. The last two leave a ".damaged" copy that the caller still has to commit.
    if (!StoredAs<std::string>(store, key)) return false;
    if (reader(store.GetString(key), out)) return true;
    KeepAside(store, key, "is damaged");
    return false;
}

// Splits at '\n' alone and keeps empty lines: "a\n\nb" gives "a", "" and "b". The result has at
// least one entry, even for an empty text.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t bar; (bar = text.find('\n', from)) != std::string::npos; from = bar + 1)
        lines.push_back(text.substr(from, bar - from));
    lines.push_back(text.substr(from));
    return lines;
}

}  // namespace

// Writes made while one is alive are committed together when the outermost one ends: a coin movement
// and its ledger entry, or the profile's creation, are one transaction each.
void PlayerInfo::StoreInt(const char* key, int32_t value) {
    if (engine::PrefStore* store = Store(*this)) store->SetInt(key, value);
    Commit();
}

void PlayerInfo::StoreString(const char* key, const std::string& value) {
    if (engine::PrefStore* store = Store(*this)) store->SetString(key, value);
    Commit();
}

void PlayerInfo::Commit() {
    // The value is already in the store at this point; only the save is put off, to the end of the
    // outermost scope or to CommitBatch.
    if (commitHold_ > 0 || batched_) return;
    if (engine::PrefStore* store = Store(*this)) store->Save();
}

void PlayerInfo::CommitInBatches(bool on) {
    // Runs before the flag is cleared, so the waiting ledger and writes are stored when batching
    // ends.
    if (!on) CommitBatch();
    batched_ = on;
}

void PlayerInfo::CommitBatch() {
    if (ledgerWaits_) {
        ledgerWaits_ = false;
        // Goes to the store directly, since the Commit inside StoreString would do nothing while
        // batching is on.
        if (engine::PrefStore* store = Store(*this))
            store->SetString("coinhistory", CoinHistoryToJson(coinHistory));
    }
    // Inside a OneCommit the save is held back; when batching is being switched off, the end of
    // that scope makes it.
    if (commitHold_ > 0) return;
    if (engine::PrefStore* store = Store(*this)) store->Save();
}

std::string PlayerInfo::LevelLabel(int32_t level) {
    char buf[32];
    // Level 7 gives "Level : 07" and 120 gives "Level : 120". The longest 32-bit number takes 20
    // bytes with the prefix and the closing zero, so the buffer holds any level.
    std::snprintf(buf, sizeof buf, "Level : %02d", level);
    return buf;
}

// ---- Stored properties ----

void PlayerInfo::login(int32_t v) {
    _login = v;
    StoreInt("login", v);
}

void PlayerInfo::userID(const std::string& v) {
    _userID = v;
    StoreString("userid", v);
}

void PlayerInfo::userName(const std::string& v) {
    _userName = v;
    StoreString("username", v);
}

void PlayerInfo::coins(int32_t v) {
    _coins = v;
    StoreInt("Coins", v);
    // The home screen is told at once, even inside a OneCommit whose save is still to come.
    if (homeScreenLabels) homeScreenLabels(std::to_string(v), LevelLabel(GetLevel()));
}

void PlayerInfo::userImage(const std::string& v) {
    _userImage = v;
    StoreString("userimage", v);
}

void PlayerInfo::sound(int32_t v) {
    _sound = v;
    StoreInt("sound", v);
}

void PlayerInfo::effects(int32_t v) {
    _effects = v;
    StoreInt("effects", v);
}

void PlayerInfo::voice(int32_t v) {
    _voice = v;
    StoreInt("voice", v);
}

void PlayerInfo::vibration(int32_t v) {
    _vibration = v;
    StoreInt("vibration", v);
}

void PlayerInfo::totalPlayed(int32_t v) {
    _totalPlayed = v;
    StoreInt("totalplayed", v);
}

void PlayerInfo::totalWin(int32_t v) {
    _totalWin = v;
    StoreInt("totalwin", v);
}

// ---- Coins ----

void PlayerInfo::MoveCoins(CoinAction direction, int32_t amount, std::optional<Actions> ledger) {
    // Sums are taken in 64 bits and held to the 32-bit range, so no amount can wrap the balance round.
    auto clamp = [](int64_t v) {
        return int32_t(
            std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    OneCommit movement(*this);
    switch (direction) {
        case CoinAction::Add:
            // With 2,147,483,000 coins, adding 1,000 stops at 2,147,483,647, while the ledger
            // still records 1,000.
            coins(clamp(int64_t(coins()) + amount));
            if (ledger) RecordCoins(*ledger, amount, TransactionType::Credit);
            break;
        case CoinAction::Minuse:
            // With 300 coins, a debit of 500 gives -200 and is raised to 0; the ledger records
            // 500.
            coins(std::max(0, clamp(int64_t(coins()) - amount)));
            if (ledger) RecordCoins(*ledger, amount, TransactionType::Debit);
            break;
    }
}

void PlayerInfo::UpdateCoins(CoinAction action, int32_t amount) {
    MoveCoins(action, amount, std::nullopt);
}

void PlayerInfo::RecordCoins(Actions action, int32_t coins, TransactionType type) {
    CoinHistory entry;
    entry.date = NowDateText(gameObject()->engine());
    entry.action = action;
    entry.coins = std::to_string(coins);
    entry.type = TransactionTypeName(type);
    coinHistory.push_back(std::move(entry));
    // Each call adds one entry, so dropping the oldest one is enough to hold a full ledger at its
    // limit.
    if (coinHistory.size() > kMaxCoinHistory) coinHistory.erase(coinHistory.begin());
    // In batches no JSON is built here; the flag makes CommitBatch write the ledger once for many
    // movements.
    if (batched_)
        ledgerWaits_ = true;
    else
        StoreString("coinhistory", CoinHistoryToJson(coinHistory));
}

// ---- Achievements ----

void PlayerInfo::InitializeAchievements() {
    // Replaces the whole list, so any progress and claims in it are lost. In each record the first
    // number is the goal (10 wins for "achievement3") and the last one the reward.
    achievements = {
        {"achievement1", "Facebook Login", "Get 1000 coins on first Facebook login", 1, 0, false, 1000},
        {"achievement2", "Complete 5 days bonus", "Get 5000 coins by completing 5 days bonus", 1, 0, false,
         5000},
        {"achievement3", "Win first 10 games", "Get 5000 coins by winning first 10 games", 10, 0, false,
         5000},
        {"achievement4", "Win first 20 games", "Get 10,000 coins by winning first 20 games", 20, 0, false,
         10000},
        {"achievement5", "Win first 30 games", "Get 20,000 coins by winning first 30 games", 30, 0, false,
         20000},
    };
    SaveAchievements();
}

void PlayerInfo::SaveAchievements() {
    StoreString("achievements", AchievementsToJson(achievements));
}

// The pointer leads into the vector itself, so edits through it change the profile, and it must
// not be kept once the list is replaced.
Achievements* PlayerInfo::FindAchievement(const std::string& id) {
    for (Achievements& record : achievements)
        if (record.id == id) return &record;
    return nullptr;
}

void PlayerInfo::CompleteAchievement(const std::string& id) {
    Achievements* record = FindAchievement(id);
    if (!record || record->status) return;
    // 1 is the full amount just for records with a limit of 1, such as "achievement1"; one with a
    // limit of 10 would read 1/10.
    record->fillAmount = 1;
    SaveAchievements();
}

void PlayerInfo::CountAchievement(const std::string& id, float cap) {
    Achievements* record = FindAchievement(id);
    // With a cap of 10, a record at 9 moves to 10 and later calls change and store nothing. The
    // panel offers a claim when the progress equals the limit, so the cap has to match the
    // record's limit.
    if (!record || record->status || record->fillAmount >= cap) return;
    record->fillAmount += 1;
    SaveAchievements();
}

// ---- Lifecycle ----

void PlayerInfo::Awake() {
    instanceSlot_.Claim(Instance, this);
    // Every value below is written back through its property; the whole creation is one commit.
    OneCommit creation(*this);

    engine::PrefStore* store = Store(*this);
    // A value of the wrong kind (a text under "Coins") is kept aside and the default taken.
    auto storedInt = [&](const char* key, int32_t def) {
        return store && StoredAs<int>(*store, key) ? store->GetInt(key) : def;
    };
    auto hasText = [&](const char* key) { return store && StoredAs<std::string>(*store, key); };
    auto storedText = [&](const char* key, const std::string& def) {
        return hasText(key) ? store->GetString(key) : def;
    };
    auto* device = gameObject()->engine().GetService<engine::Device>();

    login(storedInt("login", 0));
    // A stored id wins, then the device's, then an empty text. The result is written back, so
    // later starts read the same id.
    userID(hasText("userid") ? store->GetString("userid")
           : device          ? device->UniqueIdentifier()
                             : std::string());
    // The guest number is drawn when no name is stored, and writing it back keeps the guest's name
    // from changing at the next start.
    userName(hasText("username") ? store->GetString("username")
                                 : "Guest_" + std::to_string(engine::Random::Range(100, 1000)));
    coins(storedInt("Coins", defaultCoins));
    userImage(storedText("userimage", "0"));
    sound(storedInt("sound", 1));
    // Effects and voice are set directly, not through their setters, so loading doesn't write them
    // and a missing key stays missing until the setting is changed.
    _effects = storedInt("effects", 1);
    _voice = storedInt("voice", 1);
    vibration(storedInt("vibration", 1));
    totalPlayed(storedInt("totalplayed", 0));
    totalWin(storedInt("totalwin", 0));

    if (store && store->HasKey("achievements")) {
        // An unreadable list has been copied aside by now, so the fresh one may overwrite it.
        if (!ReadStoredList(*store, "achievements", AchievementsFromJson, achievements))
            InitializeAchievements();
    } else {
        InitializeAchievements();
    }

    if (store && !store->HasKey("facebook")) StoreInt("facebook", 0);
}

void PlayerInfo::Start() {
    if (engine::PrefStore* store = Store(*this); store && store->HasKey("coinhistory")) {
        // On failure the ".damaged" copy may be waiting in the store. Awake's scope has ended by
        // now, so it needs a Commit of its own.
        if (!ReadStoredList(*store, "coinhistory", CoinHistoryFromJson, coinHistory)) Commit();
    }

    if (!playerNameFile.empty()) {
        engine::FileReadError error;
        // A file that can't be read is logged and leaves `playerName` absent, just as when no file
        // is set.
        if (auto text = engine::ReadRegularFile(playerNameFile, kMaxBotNameBytes, &error)) {
            playerName = SplitLines(*text);
        } else {
            engine::Log::Error("Bot names unreadable: " + playerNameFile + " (" + error.why + ")");
        }
    }
}

void PlayerInfo::OnDestroy() {
    instanceSlot_.Release(Instance, this);
}

}  // namespace Morvane
