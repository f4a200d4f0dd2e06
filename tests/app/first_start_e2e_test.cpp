// A new player's first session through the real program, scripted on its standard input: first start,
// the login scene, in as a guest, the home screen, a game against the bots to its results, home
// again with the new balance, and quit. Each step is a script command and the check of its answer;
// a feature of the home screen adds its own steps where the player would take them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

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

auto Ok() {
    return [](const json& a) { EXPECT_EQ(a["ok"], true) << a.dump(); };
}
auto InScene(const std::string& scene) {
    return [scene](const json& a) { EXPECT_EQ(a["scene"], scene) << a.dump(); };
}
auto ShowsText(const std::string& text) {
    return [text](const json& a) { EXPECT_EQ(DumpedText(a), text) << a.dump(); };
}

TEST(FirstStart, ANewPlayerSignsInAsAGuestPlaysAGameAndQuitsFromHome) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("velmora-first-start-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string guest;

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

        // A game against the bots through the lobby; nothing is marked, so the bots take what they can.
        {"press Home/PlayArea/OpenCreateOrJoin", Ok()},
        {"dump Home/createOrJoin/Dialog/Stake/bootValue", ShowsText("3000")},
        {"press Home/createOrJoin/Dialog/Choose/Play0", Ok()},
        {"advance 1.1", Ok()},
        {"scene", InScene("Game")},
        {"advance 330", Ok()},
        {"dump GameScreen/WinGame",
         [](const json& a) {
             EXPECT_EQ(a["objects"][0]["active"], true) << "the results are up: " << a.dump();
         }},
        {"press GameScreen/WinGame/ResultDialog/Home", Ok()},
        {"advance 0.5", Ok()},

        // Home with the balance after the stake, then quit.
        {"scene", InScene("Home")},
        {"dump Home/Header/Coins/playerCoins", ShowsText("12000")},
        {"dump Home/Header/playerName", [&guest](const json& a) { EXPECT_EQ(DumpedText(a), guest); }},
        {"prefs",
         [](const json& a) {
             EXPECT_EQ(a["prefs"]["Coins"], 12000);
             EXPECT_EQ(a["prefs"]["login"], 1);
         }},
        {"press Home/Header/OpenQuitGame", Ok()},
        {"press Home/quitGame/Dialog/QuitYes", Ok()},
    };

    const fs::path answers = dir / "answers.jsonl";
    const std::string command = std::string("'") + VELMORA_BINARY + "' --headless --seed 3 --data-dir '" +
                                (dir / "data").string() + "' --script - >'" + answers.string() +
                                "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    std::string script;
    for (const Step& s : steps) script += s.command + "\n";
    script += "scene\n";  // never answered: the app has quit
    fwrite(script.data(), 1, script.size(), pipe);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "every command succeeded";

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
