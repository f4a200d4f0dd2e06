#pragma once
// One entry of the coin ledger and the enumerations of coin movements.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Morvane {

enum class CoinAction : int32_t { Add = 0, Minuse = 1 };
enum class TransactionType : int32_t { Credit = 0, Debit = 1 };
enum class PlayType : int32_t { Play = 0, Party = 1 };
enum class Actions : int32_t {
    CoinsStore = 0,
    ChipsStore = 1,
    FreeVideo = 2,
    DailyBonus = 3,
    DailySpin = 4,
    Achievement = 5,
    GameWin = 6,
    GameLose = 7,
    Play = 8,
    Party = 9,
};

const char* ActionsName(Actions action);
const char* TransactionTypeName(TransactionType type);

struct CoinHistory {
    std::string date;  // local date and time as date text
    Actions action = Actions::CoinsStore;
    std::string coins;  // plain decimal digits
    std::string type;   // "Credit" or "Debit"
};

// The ledger holds the latest this many movements, oldest first.
inline constexpr size_t kMaxCoinHistory = 10;

// The stored "coinhistory" text: a compact JSON array, members in order date, action, coins, type.
std::string CoinHistoryToJson(const std::vector<CoinHistory>& list);
// Whether `text` is exactly what CoinHistoryToJson(list) writes, told without writing it.
bool IsCoinHistoryJson(const std::vector<CoinHistory>& list, std::string_view text);
// False when the text is not a readable ledger; `out` is left empty then. A longer ledger reads as its
// newest kMaxCoinHistory entries.
bool CoinHistoryFromJson(const std::string& json, std::vector<CoinHistory>& out);

}  // namespace Morvane
