/*
 * Opens the settings panel over the home screen and works its switches by path as a player would.
 * A change is followed through the places it must reach: the row's label and off marker, the
 * profile, the stored preferences, and what then sounds or vibrates. The later tests cover logging
 * out and the external pages, with the full logout run once for each kind of account. OpenSettings
 * launches the whole app, so stored values, config and social clients must be prepared before it
 * is called.
 */
#include "shell/settings.h"

#include <unistd.h>

#include <filesystem>

#include "platform/ui/image.h"
#include "shell/shell_fixture.h"

namespace Morvane::testing {
namespace {

class SettingsTest : public ShellTest {
protected:
    // The map is taken by value and becomes the preference store at launch, so later edits to a
    // test's own copy don't reach the app.
    void OpenSettings(Stored stored = ReturningGuest()) {
        LaunchHome(std::move(stored));
        Press("Home/Header/OpenSettings");
    }
    static std::string S(const std::string& rest) { return "Home/settings/Dialog/" + rest; }
};

TEST_F(SettingsTest, ANewDeviceShowsBothOnWithTheMarkersHidden) {
    // ReturningGuest stores neither a sound nor a vibration key, so what shows here are the
    // defaults.
    OpenSettings();
    EXPECT_EQ(TextAt(S("SoundRow/State")), "Sound On");
    EXPECT_EQ(TextAt(S("VibrateRow/State")), "Vibrate On");
    EXPECT_FALSE(Shown(S("SoundRow/Icon/SoundOff")));
    EXPECT_FALSE(Shown(S("VibrateRow/Icon/VibrateOff")));
    EXPECT_TRUE(vibrator->calls.empty()) << "opened by a control named neither Sound nor Vibrate";
}

TEST_F(SettingsTest, StoredSettingsShowWhenThePanelFirstOpens) {
    Stored stored = ReturningGuest();
    stored["sound"] = 0;
    stored["vibration"] = 0;
    stored["effects"] = 0;
    OpenSettings(stored);
    EXPECT_EQ(TextAt(S("SoundRow/State")), "Sound Off");
    EXPECT_EQ(TextAt(S("VibrateRow/State")), "Vibrate Off");
    EXPECT_EQ(TextAt(S("EffectsRow/State")), "Effects Off");
    EXPECT_TRUE(Shown(S("EffectsRow/Icon/EffectsOff")));
    EXPECT_TRUE(Shown(S("SoundRow/Icon/SoundOff")));
    EXPECT_TRUE(Shown(S("VibrateRow/Icon/VibrateOff")));
}

TEST_F(SettingsTest, SwitchingSoundVibratesOnlyWithVibrationOn) {
    OpenSettings();
    Press(S("SoundRow/Sound0"));
    EXPECT_EQ(Profile().sound(), 0);
    // The -1 fallback tells a stored 0 from a key that was never written.
    EXPECT_EQ(prefs->GetInt("sound", -1), 0);
    EXPECT_EQ(TextAt(S("SoundRow/State")), "Sound Off");
    EXPECT_TRUE(Shown(S("SoundRow/Icon/SoundOff")));
    EXPECT_EQ(vibrator->calls, std::vector<int>{75});

    // Vibration is on for the first press, giving one 75. Switching it off and then sound back on
    // add nothing, and switching it on adds the second: the setting as it stands after the press
    // decides.
    Press(S("VibrateRow/Vibrate0"));
    EXPECT_EQ(vibrator->calls, std::vector<int>{75}) << "switching vibration off doesn't vibrate";
    Press(S("SoundRow/Sound1"));
    EXPECT_EQ(vibrator->calls, std::vector<int>{75});
    EXPECT_EQ(TextAt(S("SoundRow/State")), "Sound On");
    Press(S("VibrateRow/Vibrate1"));
    EXPECT_EQ(vibrator->calls, (std::vector<int>{75, 75})) << "switching it on does, once";
}

TEST_F(SettingsTest, WithNoControlSelectedASwitchChangesTheSettingQuietly) {
    OpenSettings();
    // The vibration depends on which control is selected. Sound() is called directly because a
    // press would go through a control.
    engine::EventSystem::Get(engine)->SetSelectedGameObject(nullptr);
    auto* settings = HomeScreen::Instance->settings->GetComponent<Settings>();
    settings->Sound(0);
    EXPECT_EQ(Profile().sound(), 0);
    EXPECT_EQ(TextAt(S("SoundRow/State")), "Sound Off");
    EXPECT_TRUE(vibrator->calls.empty());
}

// The side of a switch that holds is lit, the other dimmed: ON no longer stays green with sound off.
TEST_F(SettingsTest, TheSwitchThatHoldsIsLit) {
    OpenSettings();
    auto colour = [&](const std::string& path) { return At(S(path))->GetComponent<engine::Image>()->color; };
    // Sound starts on, so these two colours are the lit ON and the dimmed OFF that the later
    // checks compare with.
    const engine::Color32 onLit = colour("SoundRow/Sound1"), offDim = colour("SoundRow/Sound0");
    EXPECT_NE(onLit, offDim);
    Press(S("SoundRow/Sound0"));
    EXPECT_NE(colour("SoundRow/Sound1"), onLit) << "ON dims when sound is off";
    EXPECT_NE(colour("SoundRow/Sound0"), offDim) << "OFF lights up";
    // Both sides share one dim colour, so a dimmed ON equals the dimmed OFF seen at the start.
    EXPECT_EQ(colour("SoundRow/Sound1"), offDim);
    Press(S("SoundRow/Sound1"));
    EXPECT_EQ(colour("SoundRow/Sound1"), onLit);
    EXPECT_EQ(colour("SoundRow/Sound0"), offDim);
}

// The card calls switch off on their own: the effects still play, the calls don't; stored at once.
TEST_F(SettingsTest, TheVoiceCallsSwitchOffApartFromTheEffects) {
    OpenSettings();
    EXPECT_EQ(TextAt(S("VoiceRow/State")), "Voice On");
    Press(S("VoiceRow/Voice0"));
    EXPECT_EQ(TextAt(S("VoiceRow/State")), "Voice Off");
    EXPECT_TRUE(Shown(S("VoiceRow/Icon/VoiceOff")));
    EXPECT_EQ(Profile().voice(), 0);
    EXPECT_EQ(prefs->GetInt("voice", -1), 0);
    EXPECT_EQ(Profile().sound(), 1) << "the effects stay on";
    // Drops whatever the presses played, so the counts below start from nothing.
    audio->played.clear();
    HomeScreen::Instance->PlayVoice(7, "Heart_7");
    // The rank and the suit are two clips; the wait gives both time to start.
    runner.Advance(1.5);
    EXPECT_TRUE(audio->played.empty()) << "no card call";
    HomeScreen::Instance->PlaySound(2);
    EXPECT_EQ(audio->played.size(), 1u) << "the effect plays";
    Press(S("VoiceRow/Voice1"));
    HomeScreen::Instance->PlayVoice(7, "Heart_7");
    runner.Advance(1.5);
    // The list wasn't cleared since the effect: one effect plus two calls makes three.
    EXPECT_EQ(audio->played.size(), 3u) << "the rank and the suit are called again";
}

// The effects switch off on their own: the card calls still play, the effects don't; stored at once.
// Sound off stays the master and silences both.
TEST_F(SettingsTest, TheEffectsSwitchOffApartFromTheVoiceCalls) {
    OpenSettings();
    EXPECT_EQ(TextAt(S("EffectsRow/State")), "Effects On");
    EXPECT_FALSE(Shown(S("EffectsRow/Icon/EffectsOff")));
    Press(S("EffectsRow/Effects0"));
    EXPECT_EQ(TextAt(S("EffectsRow/State")), "Effects Off");
    EXPECT_TRUE(Shown(S("EffectsRow/Icon/EffectsOff")));
    EXPECT_EQ(Profile().effects(), 0);
    EXPECT_EQ(prefs->GetInt("effects", -1), 0);
    EXPECT_EQ(Profile().sound(), 1);
    EXPECT_EQ(Profile().voice(), 1);

    struct Case {
        int sound, effects, voice;
        size_t effectClips, voiceClips;
    };
    // The columns are sound, effects, voice, then the expected clips. {1, 0, 1, 0, 2} has effects
    // off, so no effect but both calls; {0, 1, 1, 0, 0} has sound off, which silences both
    // although their own settings are on.
    for (const Case& c : {Case{1, 0, 1, 0, 2}, Case{1, 1, 0, 1, 0}, Case{1, 1, 1, 1, 2}, Case{0, 1, 1, 0, 0},
                          Case{0, 0, 0, 0, 0}}) {
        SCOPED_TRACE("sound " + std::to_string(c.sound) + ", effects " + std::to_string(c.effects) +
                     ", voice " + std::to_string(c.voice));
        // Set through the profile and not the panel, so playback must follow the settings as they
        // stand when it is asked to play.
        Profile().sound(c.sound);
        Profile().effects(c.effects);
        Profile().voice(c.voice);
        audio->played.clear();
        HomeScreen::Instance->PlaySound(2);
        EXPECT_EQ(audio->played.size(), c.effectClips) << "the effect";
        audio->played.clear();
        HomeScreen::Instance->PlayVoice(7, "Heart_7");
        runner.Advance(1.5);
        EXPECT_EQ(audio->played.size(), c.voiceClips) << "the rank and the suit";
    }
}

// High contrast switches on the settings screen: the setting, the suit pictures, and settings.json.
TEST_F(SettingsTest, HighContrastSwitchesHereAndIsKeptInTheSettingsFile) {
    // The process id keeps runs side by side out of each other's folder; what an earlier run with
    // the same id left is removed first.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmora-contrast-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    config->dataDir = dir.string();
    OpenSettings();
    EXPECT_EQ(TextAt(S("ContrastRow/State")), "High contrast Off");
    const engine::SpriteRef plain = HomeScreen::Instance->CardImage("Heart_7");
    Press(S("ContrastRow/Contrast1"));
    EXPECT_TRUE(config->highContrast);
    EXPECT_EQ(TextAt(S("ContrastRow/State")), "High contrast On");
    EXPECT_FALSE(Shown(S("ContrastRow/Icon/ContrastOff")));
    EXPECT_NE(HomeScreen::Instance->CardImage("Heart_7"), plain) << "the contrast suit pictures";
    // A separate AppConfig reads the file, so the check sees what was written and not the live
    // object.
    AppConfig read;
    std::string error;
    ASSERT_TRUE(read.LoadFile(config->SettingsFile(), &error)) << error;
    EXPECT_TRUE(read.highContrast);
    Press(S("ContrastRow/Contrast0"));
    EXPECT_FALSE(config->highContrast);
    // read still holds true from the first load, so this load must bring it back to false.
    ASSERT_TRUE(read.LoadFile(config->SettingsFile(), &error)) << error;
    EXPECT_FALSE(read.highContrast);
    std::filesystem::remove_all(dir);
}

// Logout asks first: CANCEL stays signed in on the settings, LOG OUT goes.
TEST_F(SettingsTest, LogoutAsksFirst) {
    OpenSettings();
    Press(S("Logout"));
    ASSERT_TRUE(Shown("Home/settings/logoutConfirm"));
    EXPECT_EQ(Profile().login(), 1) << "nothing is signed out yet";
    Press("Home/settings/logoutConfirm/Dialog/Cancel");
    EXPECT_FALSE(Shown("Home/settings/logoutConfirm"));
    EXPECT_TRUE(Shown("Home/settings"));
    // Gives a scene change time to happen, had CANCEL started one.
    runner.Advance(1);
    EXPECT_EQ(engine.sceneName(), "Home");
    EXPECT_EQ(Profile().userName(), "Guest_417");
    Press(S("Logout"));
    Press("Home/settings/logoutConfirm/Dialog/Logout");
    EXPECT_TRUE(Reaches("Login", 1));
    EXPECT_EQ(Profile().login(), 0);
}

TEST_F(SettingsTest, ThePagesOpenTheirAddresses) {
    config->privacyPolicyUrl = "https://example.org/privacy";
    config->videoTutorialUrl = "https://video.example.org/watch?v=1";
    OpenSettings();
    Press(S("PrivacyPolicy"));
    Press(S("VideoTutorial"));
    EXPECT_EQ(device->OpenedUrls(), (std::vector<std::string>{"https://example.org/privacy",
                                                              "https://video.example.org/watch?v=1"}));
    EXPECT_TRUE(Shown("Home/settings")) << "the panel stays";
}

// login is the stored kind of account: 1 guest, 2 Google and 3 Facebook in the table below, while
// 0 means signed out.
struct LogoutCase {
    const char* name;
    int login;
    const char* clientCall;  // what the account's client is told, "" for none
};

// gtest finds this by argument lookup, so it stays in the namespace of LogoutCase; failures then
// print the case's name instead of raw bytes.
void PrintTo(const LogoutCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsLogoutTest : public SettingsTest, public ::testing::WithParamInterface<LogoutCase> {};

TEST_P(SettingsLogoutTest, LogoutEndsOnTheLoginSceneKeepingCoinsAndStatistics) {
    // google and facebook are null until this call, and the counts below read them.
    WithSocialClients();
    Stored stored = ReturningGuest(42000);
    stored["login"] = GetParam().login;
    stored["totalplayed"] = 9;
    OpenSettings(stored);

    int loginScenes = 0;
    // Registered after the launch, which registers a Login scene of its own; this one takes its
    // place and counts the loads.
    engine.RegisterScene("Login", [&loginScenes](engine::Engine& e) {
        ++loginScenes;
        BuildLoginScene(e);
    });
    Press(S("Logout"));
    Press("Home/settings/logoutConfirm/Dialog/Logout");
    ASSERT_TRUE(Reaches("Login", 1));
    // Runs on past the first arrival so that a second load would be counted.
    runner.Advance(1);
    EXPECT_EQ(loginScenes, 1) << "the login scene is reached once";
    EXPECT_EQ(Profile().userName(), "");
    EXPECT_EQ(Profile().userImage(), "0");
    EXPECT_EQ(Profile().login(), 0);
    EXPECT_EQ(prefs->GetInt("login", -1), 0);
    EXPECT_EQ(Profile().coins(), 42000);
    EXPECT_EQ(Profile().totalPlayed(), 9);
    const std::string call = GetParam().clientCall;
    // The account's own client is told once and the other not at all; for a guest neither name
    // matches, so both counts are 0.
    EXPECT_EQ(std::count(google->calls.begin(), google->calls.end(), "SignOut"), call == "google" ? 1 : 0);
    EXPECT_EQ(std::count(facebook->calls.begin(), facebook->calls.end(), "LogOut"),
              call == "facebook" ? 1 : 0);

    // A guest login continues with the same coins and statistics under a new name.
    Press("Login/LoginPanel/LoginAsGuest");
    ASSERT_TRUE(Reaches("Home", 2));
    EXPECT_TRUE(Profile().userName().starts_with("Guest_"));
    EXPECT_EQ(Profile().coins(), 42000);
    EXPECT_EQ(Profile().totalPlayed(), 9);
}

// The case names become suffixes of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Kinds, SettingsLogoutTest,
                         ::testing::Values(LogoutCase{"Guest", 1, ""}, LogoutCase{"Google", 2, "google"},
                                           LogoutCase{"Facebook", 3, "facebook"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Morvane::testing
