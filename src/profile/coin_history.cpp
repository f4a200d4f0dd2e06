#include "profile/coin_history.h"

#include <nlohmann/json.hpp>

#include "profile/json_line.h"

namespace Morvane {

const char* ActionsName(Actions action) {
    switch (action) {
        case Actions::CoinsStore:
            return "CoinsStore";
        case Actions::ChipsStore:
            return "ChipsStore";
        case Actions::FreeVideo:
            return "FreeVideo";
        case Actions::DailyBonus:
            return "DailyBonus";
        case Actions::DailySpin:
            return "DailySpin";
        case Actions::Achievement:
            return "Achievement";
        case Actions::GameWin:
            return "GameWin";
        case Actions::GameLose:
            return "GameLose";
        case Actions::Play:
            return "Play";
        case Actions::Party:
            return "Party";
    }
    return "";
}

const char* TransactionTypeName(TransactionType type) {
    return type == TransactionType::Credit ? "Credit" : "Debit";
}

namespace {

template <typename Out>
void WriteCoinHistory(const std::vector<CoinHistory>& list, Out& out) {
    // Written at every movement of coins, thousands of times in a simulated run: by hand, in the
    // library's bytes. Bad UTF-8 in a text must not throw out of a frame; it is written as U+FFFD.
    BasicJsonLine<Out> json(out);
    json.Open('[');
    for (const CoinHistory& entry : list) {
        json.Item().Open('{');
        json.Member("date").String(entry.date);
        json.Member("action").Int(int32_t(entry.action));
        json.Member("coins").String(entry.coins);
        json.Member("type").String(entry.type);
        json.Close('}');
    }
    json.Close(']');
}

}  // namespace

std::string CoinHistoryToJson(const std::vector<CoinHistory>& list) {
    std::string out;
    out.reserve(64 * list.size() + 2);
    WriteCoinHistory(list, out);
    return out;
}

bool IsCoinHistoryJson(const std::vector<CoinHistory>& list, std::string_view text) {
    JsonMatch match(text);
    WriteCoinHistory(list, match);
    return match.Matched();
}

bool CoinHistoryFromJson(const std::string& json, std::vector<CoinHistory>& out) {
    out.clear();
    auto array = nlohmann::json::parse(json, nullptr, false);
    if (!array.is_array()) return false;
    std::vector<CoinHistory> list;
    for (const auto& item : array) {
        if (!item.is_object()) return false;
        CoinHistory entry;
        // A missing member keeps its default, as a lenient reader would; a member of the wrong kind
        // makes the whole text unreadable.
        for (const auto& [key, value] : item.items()) {
            if (key == "action") {
                if (!value.is_number_integer() || value.get<int64_t>() != value.get<int32_t>()) return false;
                entry.action = Actions(value.get<int32_t>());
                continue;
            }
            std::string* field = key == "date"    ? &entry.date
                                 : key == "coins" ? &entry.coins
                                 : key == "type"  ? &entry.type
                                                  : nullptr;
            if (!field) continue;
            if (!value.is_string()) return false;
            *field = value.get<std::string>();
        }
        list.push_back(std::move(entry));
    }
    // A stored ledger longer than the ten entries it should hold (written by hand or by an old build)
    // would be written back whole at every movement: only the newest ten are kept.
    if (list.size() > kMaxCoinHistory) list.erase(list.begin(), list.end() - std::ptrdiff_t(kMaxCoinHistory));
    out = std::move(list);
    return true;
}

}  // namespace Morvane
