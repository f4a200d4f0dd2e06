/*
 * Converts achievement records to a JSON array and back, checking the type of each known member on
 * the way in.
 */
#include "profile/achievements.h"

#include <nlohmann/json.hpp>

namespace Morvane {

namespace {
// Floats kept as 32-bit, so the writer prints their shortest form with a decimal point (1.0, 0.5).
using FloatJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                       std::uint64_t, float>;
}  // namespace

std::string AchievementsToJson(const std::vector<Achievements>& list) {
    FloatJson array = FloatJson::array();
    for (const Achievements& a : list) {
        // A list of pairs that start with a string becomes an object, and ordered_map keeps the
        // members in this order.
        array.push_back({{"id", a.id},
                         {"name", a.name},
                         {"description", a.description},
                         {"limit", a.limit},
                         {"fillAmount", a.fillAmount},
                         {"status", a.status},
                         {"winAmount", a.winAmount}});
    }
    // Without the replace handler, dump would throw on a string that isn't valid UTF-8.
    return array.dump(-1, ' ', false, FloatJson::error_handler_t::replace);
}

bool AchievementsFromJson(const std::string& json, std::vector<Achievements>& out) {
    out.clear();
    // With exceptions off, a syntax error yields a discarded value, which fails the array test
    // below.
    auto array = FloatJson::parse(json, nullptr, false);
    if (!array.is_array()) return false;
    // Filled apart from out, so a bad record halfway leaves out empty rather than partly filled.
    std::vector<Achievements> list;
    for (const auto& item : array) {
        if (!item.is_object()) return false;
        Achievements a;
        // A missing member keeps its default, and an unknown one is ignored.
        for (const auto& [key, value] : item.items()) {
            if (key == "id" || key == "name" || key == "description") {
                if (!value.is_string()) return false;
                (key == "id" ? a.id : key == "name" ? a.name : a.description) = value.get<std::string>();
            } else if (key == "limit" || key == "fillAmount") {
                if (!value.is_number()) return false;
                (key == "limit" ? a.limit : a.fillAmount) = value.get<float>();
            } else if (key == "status") {
                if (!value.is_boolean()) return false;
                a.status = value.get<bool>();
            } else if (key == "winAmount") {
                // The number must survive narrowing to 32 bits: 2147483648 comes back as
                // -2147483648 and is refused.
                if (!value.is_number_integer() || value.get<int64_t>() != value.get<int32_t>()) return false;
                a.winAmount = value.get<int32_t>();
            }
        }
        list.push_back(std::move(a));
    }
    out = std::move(list);
    return true;
}

}  // namespace Morvane
