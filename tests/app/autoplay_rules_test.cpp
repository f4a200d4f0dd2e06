// The rules-only autoplay against the scene's: real `velmora --headless --autoplay` runs, one through the
// scenes and one with --rules, from the same fresh profile and options, must leave the same bytes: the
// report, the summary, standard output and error, the log and the stored profile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/child_process.h"

namespace Morvane {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ledger's dates are the wall clock's: the two runs may fall in different seconds.
std::string MaskDates(const std::string& text) {
    static const std::regex plain(R"("date":"[^"]*")");
    static const std::regex escaped(R"(\\"date\\":\\"[^\\]*\\")");
    return std::regex_replace(std::regex_replace(text, plain, "\"date\":\"D\""), escaped,
                              "\\\"date\\\":\\\"D\\\"");
}

// Standard error without the progress lines: they come by the wall clock (a slow build prints them, a
// fast one doesn't), so only the rest is the run's own.
std::string WithoutProgress(const std::string& text) {
    static const std::regex progress(R"(velmora: \d+ of \d+ games, [^\n]* left\n)");
    return std::regex_replace(text, progress, "");
}

class AutoplayRulesTest : public ::testing::Test {
protected:
    fs::path dir =
        fs::temp_directory_path() / ("velmora_rules_" + std::to_string(::getpid()) + "_" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { fs::remove_all(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // What a run leaves, dates masked.
    struct Outputs {
        int code = -1;
        std::string report, summary, out, err, log, prefs;
    };

    // A profile folder with the same device for both runs, as a returning player's would be.
    fs::path NewProfile(const std::string& name) {
        const fs::path data = dir / name;
        fs::create_directories(data);
        std::ofstream(data / "device_id") << "0123456789abcdef0123456789abcdef";
        ::chmod((data / "device_id").c_str(), 0600);
        return data;
    }

    Outputs Run(const fs::path& data, const std::string& name, std::vector<std::string> options) {
        const fs::path out = dir / name;
        fs::create_directories(out);
        std::vector<std::string> argv{VELMORA_BINARY, "--headless", "--data-dir", data.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(),
                    {"--report", (out / "report").string(), "--summary", (out / "summary").string()});
        testing::Redirects to;
        to.output = (out / "stdout").string();
        to.error = (out / "stderr").string();
        Outputs o;
        o.code = testing::RunToEnd(argv, "", to);
        o.report = MaskDates(ReadFile(out / "report"));
        o.summary = ReadFile(out / "summary");
        o.out = ReadFile(out / "stdout");
        o.err = WithoutProgress(ReadFile(out / "stderr"));
        o.log = ReadFile(data / "velmora.log");
        testing::Redirects dump;
        dump.output = (out / "prefs").string();
        testing::RunToEnd({VELMORA_BINARY, "--headless", "--data-dir", data.string(), "--dump-prefs"}, "",
                          dump);
        o.prefs = MaskDates(ReadFile(out / "prefs"));
        return o;
    }

    void ExpectSame(const Outputs& scene, const Outputs& rules) {
        EXPECT_EQ(scene.code, rules.code);
        EXPECT_EQ(scene.report, rules.report);
        EXPECT_EQ(scene.summary, rules.summary);
        EXPECT_EQ(scene.out, rules.out);
        EXPECT_EQ(scene.err, rules.err);
        EXPECT_EQ(scene.log, rules.log);
        EXPECT_EQ(scene.prefs, rules.prefs);
        EXPECT_FALSE(scene.report.empty());
    }
};

TEST_F(AutoplayRulesTest, TheRulesAloneLeaveTheScenesBytesForASampleOfSeedsAndOptions) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"seed 5, a quick player", {"--autoplay", "300", "--seed", "5", "--mark-delay", "1"}},
        // The player's mark and the bots' look at the same moment: the bots come first.
        {"seed 977, three seconds", {"--autoplay", "200", "--seed", "977", "--mark-delay", "3"}},
        // Marks set before a later card's bot look, and a half-second clock.
        {"seed 41, nine seconds", {"--autoplay", "200", "--seed", "41", "--mark-delay", "9"}},
        // A slow player goes broke within the run, and plays on refilled.
        {"seed 8, refilled", {"--autoplay", "400", "--seed", "8", "--mark-delay", "10", "--refill", "4000"}},
        {"seed 12, out of coins", {"--autoplay", "2000", "--seed", "12", "--mark-delay", "2.5"}},
        {"seed 3, two jobs", {"--autoplay", "200", "--seed", "3", "--jobs", "2"}},
        {"seed 1, a sweep", {"--autoplay", "60", "--seed", "1", "--mark-delay", "0.5:4.5:2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::regex_replace(c.name, std::regex("[^a-z0-9]+"), "_");
        const Outputs scene = Run(NewProfile(name + "_scene"), name + "_scene_out", c.options);
        std::vector<std::string> rules = c.options;
        rules.push_back("--rules");
        ExpectSame(scene, Run(NewProfile(name + "_rules"), name + "_rules_out", rules));
    }
}

// A returning player: no sign-in, a profile that has played before, and from the fifth run on the
// app-open advert on the first home screen.
TEST_F(AutoplayRulesTest, LaterRunsOnTheSameProfileMatchToo) {
    const fs::path sceneData = NewProfile("scene"), rulesData = NewProfile("rules");
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string n = std::to_string(run);
        const std::vector<std::string> options{"--autoplay",   "40", "--seed",   n,
                                               "--mark-delay", "2",  "--refill", "4000"};
        std::vector<std::string> rules = options;
        rules.push_back("--rules");
        ExpectSame(Run(sceneData, "scene_out" + n, options), Run(rulesData, "rules_out" + n, rules));
    }
}

}  // namespace
}  // namespace Morvane
