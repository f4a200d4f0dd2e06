// A new player's first session through the real program, scripted on its standard input: first start,
// the login scene, in as a guest, the home screen, the daily bonus, a spin of the wheel, the coin
// history, a game against the bots to its results, home again with the new balance, and quit. Each step is a
// script command and the check of its answer; a feature of the home screen adds its own steps where the
// player would take them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "app/child_process.h"

namespace Morvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Step {
    std::string command;
    std::function<void(const json& answer)> check;
};

// The text of the one object a `dump PATH` answered with.
std::string DumpedText(const json& answer) {
    if (!answer.contains("objects") || answer["objects"].empty()) return "<nothing dumped>";
    return answer["objects"][0].value("text", "<no text>");
}

// The text of the dumped object whose path ends with `suffix`.
std::string TextEndingIn(const json& answer, const std::string& suffix) {
    for (const json& o : answer.value("objects", json::array())) {
        const std::string path = o.value("path", "");
        if (path.size() >= suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            return o.value("text", "<no text>");
    }
    return "<no " + suffix + ">";
}

auto Ok() {
    return [](const json& a) { EXPECT_EQ(a["ok"], true) << a.dump(); };
}
auto InScene(const std::string& scene) {
    return [scene](const json& a) { EXPECT_EQ(a["scene"], scene) << a.dump(); };
}
auto ShowsText(const std::string& text) {
    return [text](const json& a) { EXPECT_EQ(DumpedText(a), text) << a.dump(); };
}

TEST(FirstStart, ANewPlayerSignsInAsAGuestTakesTheDaysRewardsPlaysAGameAndQuitsFromHome) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("velmora-first-start-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string guest;
    int spin = 0;  // what the wheel paid
    auto balance = [&spin] { return 15000 + 1000 + spin; };
    auto stake = [&balance] { return (balance() < 20000 ? 1 : balance() / 10000) * 3000; };

    const std::vector<Step> steps = {
        // First start: the splash, then the login scene for a signed-out player.
        {"scene", InScene("Splash")},
        {"advance 1.1", Ok()},
        {"scene", InScene("Login")},
        {"press Login/LoginPanel/LoginAsGuest", Ok()},
        {"advance 1.1", Ok()},
        {"scene", InScene("Home")},
        {"dump Home/Header/playerName",
         [&guest](const json& a) {
             guest = DumpedText(a);
             EXPECT_TRUE(std::regex_match(guest, std::regex("Guest_[0-9]{3}"))) << guest;
         }},
        {"dump Home/Header/Coins/playerCoins", ShowsText("15000")},
        {"dump Home/Header/playerLevel", ShowsText("Level : 01")},

        // The first day's bonus.
        {"press Home/Tiles/OpenDailyBonus", Ok()},
        {"dump Home/dailyBonus/Dialog/Message", ShowsText("Ready to get bonus!")},
        {"press Home/dailyBonus/Dialog/Packages/OnClick1", Ok()},
        {"dump Home/dailyBonus/Dialog/Message", ShowsText("Come back tomorrow for more reward!")},
        {"dump Home/Header/Coins/playerCoins", ShowsText("16000")},
        // The reward's interstitial, the app's own while no advert server is set.
        {"dump Advert/Title", ShowsText("Spin the fortune wheel once a day for free coins")},
        {"press Advert/Close", Ok()},
        {"advance 0.1", Ok()},
        {"press Home/dailyBonus/Dialog/CloseDailyBonus", Ok()},

        // The day's spin of the wheel: four seconds of turning, then the reward and the lock.
        {"press Home/Tiles/OpenDailySpin", Ok()},
        {"advance 0.1", Ok()},
        {"press Home/dailySpin/Dialog/Side/TurnWheelButtonClick", Ok()},
        {"advance 3.9", Ok()},
        {"dump Home/dailySpin/Dialog/EarnCoinPanel",
         [](const json& a) { EXPECT_EQ(a["objects"][0]["active"], false) << "still turning: " << a.dump(); }},
        {"advance 0.2", Ok()},
        {"dump Home/dailySpin/Dialog/EarnCoinPanel/Coins",
         [&spin](const json& a) {
             const std::string won = DumpedText(a);
             EXPECT_TRUE(std::regex_match(won, std::regex("[0-9]+"))) << won;
             spin = std::atoi(won.c_str());
             EXPECT_GT(spin, 0);
         }},
        {"dump Home/dailySpin/Dialog/Side/Time",
         [](const json& a) {
             EXPECT_TRUE(std::regex_match(DumpedText(a), std::regex("Next Spin : 23:59:5[0-9]"))) << a.dump();
         }},
        {"dump Home/Header/Coins/playerCoins",
         [&balance](const json& a) { EXPECT_EQ(DumpedText(a), std::to_string(balance())); }},
        {"advance 5", Ok()},  // the reward's interstitial closes by itself
        {"press Home/dailySpin/Dialog/EarnCoinPanel/Card/CloseEarnCoinPanel", Ok()},
        {"press Home/dailySpin/Dialog/CloseDailySpin", Ok()},

        // The coin history lists both, oldest first.
        {"press Home/Tiles/OpenCoinHistory", Ok()},
        {"advance 0.5", Ok()},
        {"dump Home/coinHistory/Dialog/List/Content",
         [&spin](const json& a) {
             EXPECT_EQ(TextEndingIn(a, "/Entry1/Action"), "DailyBonus");
             EXPECT_EQ(TextEndingIn(a, "/Entry1/Coins"), "1000");
             EXPECT_EQ(TextEndingIn(a, "/Entry1/Type"), "Credit");
             EXPECT_EQ(TextEndingIn(a, "/Entry2/Action"), "DailySpin");
             EXPECT_EQ(TextEndingIn(a, "/Entry2/Coins"), std::to_string(spin));
             EXPECT_EQ(TextEndingIn(a, "/Entry2/Type"), "Credit");
             EXPECT_EQ(TextEndingIn(a, "/Entry3/Action"), "<no /Entry3/Action>");
         }},
        {"press Home/coinHistory/Dialog/CloseCoinHistory", Ok()},

        // A game against the bots through the lobby; nothing is marked, so the bots take what they can.
        {"press Home/PlayArea/OpenCreateOrJoin", Ok()},
        {"dump Home/createOrJoin/Dialog/Stake/bootValue",
         [&stake](const json& a) { EXPECT_EQ(DumpedText(a), std::to_string(stake())); }},
        {"press Home/createOrJoin/Dialog/Choose/Play0", Ok()},
        {"advance 1.1", Ok()},
        {"scene", InScene("Game")},
        {"advance 330", Ok()},
        {"dump GameScreen/WinGame",
         [](const json& a) {
             EXPECT_EQ(a["objects"][0]["active"], true) << "the results are up: " << a.dump();
         }},
        {"press GameScreen/WinGame/ResultDialog/Home", Ok()},  // the results' interstitial is long gone
        {"advance 0.5", Ok()},

        // Home with the balance after the stake, then quit.
        {"scene", InScene("Home")},
        {"dump Home/Header/Coins/playerCoins",
         [&](const json& a) { EXPECT_EQ(DumpedText(a), std::to_string(balance() - stake())); }},
        {"dump Home/Header/playerName", [&guest](const json& a) { EXPECT_EQ(DumpedText(a), guest); }},
        {"prefs",
         [&](const json& a) {
             EXPECT_EQ(a["prefs"]["Coins"], balance() - stake());
             EXPECT_EQ(a["prefs"]["login"], 1);
         }},
        {"press Home/Header/OpenQuitGame", Ok()},
        {"press Home/quitGame/Dialog/QuitYes", Ok()},
    };

    const fs::path answers = dir / "answers.jsonl";
    std::string script;
    for (const Step& s : steps) script += s.command + "\n";
    script += "scene\n";  // never answered: the app has quit
    EXPECT_EQ(testing::RunToEnd({VELMORA_BINARY, "--headless", "--seed", "3", "--data-dir",
                                 (dir / "data").string(), "--script", "-"},
                                script, {.output = answers.string(), .error = "/dev/null"}),
              0)
        << "every command succeeded";

    std::ifstream in(answers);
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line, nullptr, false));
    ASSERT_EQ(lines.size(), steps.size()) << "one answer per step, none after the quit";
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + steps[i].command);
        steps[i].check(lines[i]);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace Morvane
