/*
 * Feeds settings to AppConfig one at a time through Set, from a JSON file through LoadFile, and
 * back into a file through StoreInFile, then checks what was kept. Describe gives a map from key
 * to shown text, which the tests compare before and after to prove that a refused value or file
 * changed nothing. Secrets are masked in that map, so their test reads the fields directly. The
 * file tests share a fixture whose temporary file is deleted after each test.
 */
#include "profile/app_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace Morvane {
namespace {

TEST(AppConfig, SettingsAreCheckedBeforeTheyApply) {
    struct Case {
        const char* key;
        const char* value;
        bool ok;
    };
    // Accepted rows must hold the value in the form Set stores it, since the loop compares
    // Describe with the typed text; an address that gets rewritten belongs in the next test. Some
    // rows pin a limit from both sides: a window height of 360 passes and 359 fails. An empty text
    // is accepted for keys such as adServerUrl and serverUrl, but refused for gameId and
    // botNameFile.
    const Case cases[] = {
        {"defaultCoins", "20000", true},
        {"defaultCoins", "0", true},
        {"defaultCoins", "-5", false},
        {"defaultCoins", "12abc", false},
        {"defaultCoins", "3000000000", false},
        {"defaultCoins", "", false},
        {"storeUrl", "https://store.example", true},
        {"storeUrl", "ftp://store.example", false},
        {"internetProbeUrl", "http://probe.example/check", true},
        {"internetProbeUrl", "probe.example", false},
        {"botNameFile", "/opt/names.txt", true},
        {"botNameFile", "", false},
        {"packageId", "com.example.cards_2", true},
        {"packageId", "com.example/../x", false},
        {"fontSize", "12", false},
        {"windowWidth", "1920", true},
        {"windowWidth", "639", false},
        {"windowHeight", "480", true},
        {"windowHeight", "360", true},
        {"windowHeight", "359", false},
        {"windowHeight", "99999", false},
        {"fullscreen", "true", true},
        {"fullscreen", "yes", false},
        {"highContrast", "false", true},
        {"highContrast", "2", false},
        {"adServerUrl", "http://ads.example:8080", true},
        {"adServerUrl", "", true},
        {"adServerUrl", "ads.example", false},
        {"adRewardedUnitId", "weekend-coins", true},
        {"adInterstitialUnitId", "", false},
        {"adAppId", "", false},
        {"adBackupGameId", "velmora-linux", true},
        {"adBackupRewardedPerHour", "0", true},
        {"adBackupRewardedPerHour", "-1", false},
        {"adBackupInterstitialGap", "600", true},
        {"adBackupInterstitialGap", "3 minutes", false},
        {"pushAppId", "velmora-2.push_app", true},
        {"pushAppId", "", true},
        {"pushAppId", "app&device=other", false},
        {"pushServerUrl", "http://127.0.0.1:8080", true},
        {"pushServerUrl", "", true},
        {"pushServerUrl", "http://", false},
        {"pushServerUrl", "ws://push.example", false},
        {"pushServerUrl", "https://push.example:8443", true},
        {"serverUrl", "http://10.0.0.5:8080", true},
        {"serverUrl", "", true},
        {"serverUrl", "https://rooms.example:443", true},
        {"serverUrl", "ftp://rooms.example:21", false},
        {"serverCaFile", "/etc/velmora/operator-ca.pem", true},
        {"serverUrl", "http://:8080", false},
        {"serverUrl", "http://rooms.example:0", false},
        {"serverUrl", "http://rooms.example:80/../x", false},
        {"localServerPort", "9000", true},
        {"localServerPort", "70000", false},
        {"gameId", "velmora-test", true},
        {"gameId", "", false},
        {"sharedPassword", "Another8", true},
        {"sharedPassword", "short", false},
        {"googleClientId", "123.apps.example", true},
        {"googleTokenUrl", "https://oauth.example/token", true},
        {"googleAuthorizationUrl", "accounts.example", false},
        {"googleSignInTimeout", "60", true},
        {"googleSignInTimeout", "5", false},
        {"googleSignInTimeout", "3601", false},
        {"facebookAppId", "4242", true},
        {"facebookAppEvents", "true", true},
        {"facebookAppEvents", "maybe", false},
    };
    for (const Case& c : cases) {
        // A fresh object per row keeps an earlier accepted value out of later comparisons.
        AppConfig config;
        auto before = config.Describe();
        std::string error;
        EXPECT_EQ(config.Set(c.key, c.value, &error), c.ok) << c.key << "=" << c.value;
        if (c.ok) {
            // `at` throws for an absent key, so an accepted setting that Describe leaves out fails
            // here too.
            EXPECT_EQ(config.Describe().at(c.key), c.value);
        } else {
            EXPECT_FALSE(error.empty()) << c.key;
            // Comparing the whole map also catches a refused value that altered some other key.
            EXPECT_EQ(config.Describe(), before) << c.key << "=" << c.value;
        }
    }
}

TEST(AppConfig, AServerAddressIsWrittenOneWay) {
    struct Case {
        const char* typed;
        const char* stored;
    };
    // Web socket schemes become their HTTP counterparts, a trailing slash goes, and an explicit
    // port stays. A missing port is filled in: the bare host gets http and 41717, while the wss
    // row becomes https with 443.
    const Case cases[] = {{"192.168.1.20:9000", "http://192.168.1.20:9000"},
                          {"ws://rooms.example:8080/", "http://rooms.example:8080"},
                          {"rooms.example", "http://rooms.example:41717"},
                          {"wss://rooms.example/", "https://rooms.example:443"},
                          {"https://rooms.example:8443", "https://rooms.example:8443"}};
    for (const Case& c : cases) {
        AppConfig config;
        ASSERT_TRUE(config.Set("serverUrl", c.typed, nullptr)) << c.typed;
        EXPECT_EQ(config.serverUrl, c.stored) << c.typed;
    }
}

TEST(AppConfig, SecretsAreKeptButNeverShown) {
    AppConfig config;
    // An unset secret is described as an empty text and a set one as "(set)", so a reader learns
    // whether it is there without seeing it.
    EXPECT_EQ(config.Describe().at("facebookClientToken"), "");
    ASSERT_TRUE(config.Set("facebookClientToken", "tok-123", nullptr));
    ASSERT_TRUE(config.Set("googleClientSecret", "sec-456", nullptr));
    EXPECT_EQ(config.facebookClientToken, "tok-123");
    EXPECT_EQ(config.googleClientSecret, "sec-456");
    // Searching each described value, not just those of the two secret keys, catches a secret that
    // turns up inside another setting's text.
    for (const auto& [key, value] : config.Describe()) {
        EXPECT_EQ(value.find("tok-123"), std::string::npos) << key;
        EXPECT_EQ(value.find("sec-456"), std::string::npos) << key;
    }
    EXPECT_EQ(config.Describe().at("googleClientSecret"), "(set)");
}

TEST(AppConfig, AStoreAddressLosesItsTrailingSlash) {
    AppConfig config;
    // Two slashes, so that stripping a single one would not pass.
    ASSERT_TRUE(config.Set("storeUrl", "https://play.example.com//", nullptr));
    EXPECT_EQ(config.storeUrl, "https://play.example.com");
}

TEST(AppConfig, AnAdvertServerAddressLosesItsTrailingSlash) {
    AppConfig config;
    // Unlike serverUrl, this address gets no default port: the stored text ends with the host
    // name.
    ASSERT_TRUE(config.Set("adServerUrl", "http://ads.example/", nullptr));
    EXPECT_EQ(config.adServerUrl, "http://ads.example");
}

class AppConfigFile : public ::testing::Test {
protected:
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // LoadFile opens it. A second call replaces the earlier contents.
    void Write(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // Runs after a failed ASSERT as well, and does not mind a file that was never written. Tests
    // in one process share the path, so a leftover would spoil those that expect no file.
    void TearDown() override { std::filesystem::remove(path); }
    // The process id keeps test programs running at the same time from writing to each other's
    // file.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("velmora_settings_" + std::to_string(::getpid()) + ".json"))
                           .string();
};

TEST_F(AppConfigFile, AMissingFileKeepsTheDefaults) {
    AppConfig config;
    std::string error;
    // A missing file counts as success, not as an error; the fixture never writes this name.
    EXPECT_TRUE(config.LoadFile(path + ".absent", &error));
    EXPECT_EQ(config.Describe(), AppConfig{}.Describe());
}

TEST_F(AppConfigFile, ValuesComeAsTextsOrWholeNumbers) {
    Write(R"({"defaultCoins": 9000, "storeUrl": "https://store.example", "packageId": "org.example.bingo"})");
    AppConfig config;
    std::string error;
    ASSERT_TRUE(config.LoadFile(path, &error)) << error;
    EXPECT_EQ(config.defaultCoins, 9000);
    EXPECT_EQ(config.storeUrl, "https://store.example");
    EXPECT_EQ(config.packageId, "org.example.bingo");
}

TEST_F(AppConfigFile, ABadFileChangesNothingAndSaysWhy) {
    // Two of these put a valid defaultCoins ahead of the refused entry, so a load that applied
    // entries as it read them could leave 9000 behind and fail the Describe comparison.
    const char* bad[] = {"not json", "[1,2]", R"({"defaultCoins": 9000, "volume": 3})",
                         R"({"defaultCoins": 9000, "storeUrl": true})", R"({"defaultCoins": 1.5})"};
    for (const char* text : bad) {
        Write(text);
        AppConfig config;
        std::string error;
        EXPECT_FALSE(config.LoadFile(path, &error)) << text;
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(config.Describe(), AppConfig{}.Describe()) << text;
    }
}

// The place is where reading stopped: the end of the token that made no sense there.
TEST_F(AppConfigFile, AFileThatIsNotJsonNamesTheLineAndColumn) {
    struct Case {
        const char* text;
        const char* place;
    };
    const Case cases[] = {
        {"{\n  \"defaultCoins\": 9000,\n  \"storeUrl\" \"https://x.test\"\n}", "line 3, column 29"},
        {"{\"defaultCoins\": 9000,}", "line 1, column 23"},
        {"{\n\t\"highContrast\": tru\n}", "line 2, column 21"},
    };
    for (const Case& c : cases) {
        Write(c.text);
        AppConfig config;
        std::string error;
        EXPECT_FALSE(config.LoadFile(path, &error)) << c.text;
        EXPECT_NE(error.find(path + ": " + c.place + ": "), std::string::npos) << error;
    }
}

TEST_F(AppConfigFile, SwitchesAreJsonTrueOrFalse) {
    Write(R"({"highContrast": true, "fullscreen": false, "windowWidth": 1024})");
    AppConfig config;
    std::string error;
    ASSERT_TRUE(config.LoadFile(path, &error)) << error;
    EXPECT_TRUE(config.highContrast);
    EXPECT_FALSE(config.fullscreen);
    EXPECT_EQ(config.windowWidth, 1024);
}

TEST_F(AppConfigFile, StoredValuesKeepTheRestOfTheFile) {
    Write(R"({"defaultCoins": 9000, "windowWidth": 800})");
    std::string error;
    // The changes come in as texts and are merged by key: windowWidth goes from 800 to 1024,
    // fullscreen is added, and defaultCoins stays. A fresh AppConfig then reads the file back,
    // which shows that LoadFile accepts what was written.
    ASSERT_TRUE(AppConfig::StoreInFile(path, {{"windowWidth", "1024"}, {"fullscreen", "true"}}, &error))
        << error;
    AppConfig config;
    ASSERT_TRUE(config.LoadFile(path, &error)) << error;
    EXPECT_EQ(config.defaultCoins, 9000);
    EXPECT_EQ(config.windowWidth, 1024);
    EXPECT_TRUE(config.fullscreen);
}

TEST_F(AppConfigFile, AFileThatIsNotSettingsIsLeftAlone) {
    // Valid JSON, but a list has no keys to merge into, so StoreInFile must refuse without
    // writing.
    Write("[1, 2]");
    std::string error;
    EXPECT_FALSE(AppConfig::StoreInFile(path, {{"windowWidth", "1024"}}, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    std::ifstream in(path);
    // The file is read raw because LoadFile would refuse it. The extra parentheses keep this line
    // from being parsed as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "[1, 2]");
}

TEST_F(AppConfigFile, StoringCreatesAMissingFile) {
    std::string error;
    // Nothing calls Write here, so the file holds just the stored key.
    ASSERT_TRUE(AppConfig::StoreInFile(path, {{"windowHeight", "900"}}, &error)) << error;
    AppConfig config;
    ASSERT_TRUE(config.LoadFile(path, &error)) << error;
    EXPECT_EQ(config.windowHeight, 900);
}

}  // namespace
}  // namespace Morvane
