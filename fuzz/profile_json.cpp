// The profile's stored JSON texts ("coinhistory", "achievements") come from a file on the device, so any
// bytes can reach the readers. Whatever reads back must write out and read back to the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "profile/achievements.h"
#include "profile/coin_history.h"

namespace {

// Order matters: entries are compared position by position, and the size check comes first so that
// b[i] stays in range.
bool SameLedger(const std::vector<Morvane::CoinHistory>& a, const std::vector<Morvane::CoinHistory>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].date != b[i].date || a[i].action != b[i].action || a[i].coins != b[i].coins ||
            a[i].type != b[i].type)
            return false;
    return true;
}

bool SameRecords(const std::vector<Morvane::Achievements>& a, const std::vector<Morvane::Achievements>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].name != b[i].name || a[i].description != b[i].description ||
            a[i].limit != b[i].limit || a[i].fillAmount != b[i].fillAmount || a[i].status != b[i].status ||
            a[i].winAmount != b[i].winAmount)
            return false;
    return true;
}

}  // namespace

// Both readers get the same raw bytes, which may be empty or hold zero bytes. A text that a reader
// refuses is a fine outcome; only a broken promise after a successful read aborts, which the
// fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<Morvane::CoinHistory> ledger, again;
    if (Morvane::CoinHistoryFromJson(text, ledger)) {
        // However many entries the text holds, a successful read must not hand back more than ten.
        if (ledger.size() > 10) std::abort();
        // The second read must succeed before the lists are compared, so output that the reader
        // itself refuses aborts too.
        if (!Morvane::CoinHistoryFromJson(Morvane::CoinHistoryToJson(ledger), again) ||
            !SameLedger(ledger, again))
            std::abort();
    }

    std::vector<Morvane::Achievements> records, back;
    if (Morvane::AchievementsFromJson(text, records)) {
        if (!Morvane::AchievementsFromJson(Morvane::AchievementsToJson(records), back) ||
            !SameRecords(records, back))
            std::abort();
    }
    return 0;
}
