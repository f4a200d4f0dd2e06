#pragma once
// One achievement record, as stored under "achievements".
#include <cstdint>
#include <string>
#include <vector>

namespace Morvane {

struct Achievements {
    std::string id;
    std::string name;
    std::string description;
    float limit = 0;
    float fillAmount = 0;
    bool status = false;
    int32_t winAmount = 0;
};

// Compact JSON array; members id, name, description, limit, fillAmount, status, winAmount, floats
// always with a decimal point.
std::string AchievementsToJson(const std::vector<Achievements>& list);
// False when the text is not a readable list; `out` is left empty then.
bool AchievementsFromJson(const std::string& json, std::vector<Achievements>& out);

}  // namespace Morvane
