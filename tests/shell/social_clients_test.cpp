/*
 * Drives the Facebook and Google sign-in of the running app against a provider on loopback, from
 * the button on the login screen to the stored profile. Tests that launch the app call Configure
 * first, to install the clients, and then OpenLogin; a Facebook login goes on through
 * StartFacebookLogin and PollUntilDone. The app's clock is moved by hand while the requests travel
 * on their own, so the tests let them settle before checking results. Outcomes are read from the
 * profile, the message box, the prefs and the requests the provider recorded.
 */
#include "shell/social_clients.h"

#include "shell/device_login_panel.h"
#include "shell/login_screen.h"
#include "shell/social_clients_fixture.h"
#include "shell/social_login.h"

namespace Morvane::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPanel = "DeviceLogin/deviceLogin";

TEST_F(SocialClientsTest, WithoutIdsNoClientIsInstalledTheButtonsSaySoAndNothingIsStored) {
    Configure(false, false);
    EXPECT_EQ(engine.GetService<engine::GoogleSignIn>(), nullptr);
    EXPECT_EQ(engine.GetService<engine::FacebookClient>(), nullptr);
    OpenLogin();
    Press("Login/LoginPanel/LoginWithGoogle");
    EXPECT_EQ(Message(), LoginScreen::kGoogleNotSetUp);
    // Closes the Google message, so the text checked next can only come from the Facebook button.
    PressBack();
    Press("Login/LoginPanel/LoginWithFacebook");
    EXPECT_EQ(Message(), LoginScreen::kFacebookNotSetUp);
    EXPECT_FALSE(std::filesystem::exists(dataDir / kGoogleTokenFile));
    EXPECT_TRUE(provider.Requests("/device/login").empty());
}

TEST_F(SocialClientsTest, AnApprovedDeviceLoginShowsTheCodePausesTheGameAndSignsTheAccountIn) {
    Configure();
    OpenLogin();
    // Read before the login, so the reward is checked as a difference, whatever balance a new
    // player starts with.
    const int32_t coins = Profile().coins();
    StartFacebookLogin();

    auto asked = provider.Requests("/device/login").at(0).Form();
    EXPECT_EQ(asked["access_token"], "app-1|client-token-1");
    EXPECT_EQ(asked["scope"], "public_profile,email");
    ASSERT_TRUE(Shown(kPanel));
    EXPECT_EQ(TextAt(std::string(kPanel) + "/Dialog/CodeBox/Code"), "AB12CD");
    EXPECT_EQ(TextAt(std::string(kPanel) + "/Dialog/Address"), "https://www.facebook.com/device");
    EXPECT_EQ(browser->Opened(), std::vector<std::string>{"https://www.facebook.com/device"});
    EXPECT_EQ(engine.timeScale, 0) << "the panel covering the game pauses it";

    // Polls come at the interval the provider gave, on the unscaled clock.
    runner.Advance(4.9);
    // Settle runs only frames of zero length, so the clock stays at 4.9 seconds and the 0.1 below
    // completes the 5-second interval.
    Settle();
    EXPECT_EQ(Polls(), 0u);
    runner.Advance(0.1);
    Settle();
    ASSERT_EQ(Polls(), 1u);
    EXPECT_EQ(provider.Requests("/device/login_status")[0].Form()["code"], "device-code-1");
    EXPECT_TRUE(Shown(kPanel)) << "still pending";
    PollUntilDone();
    // The fixture's default script answers pending at 5 seconds and approved at 10, which makes
    // two polls.
    EXPECT_EQ(Polls(), 2u);

    EXPECT_FALSE(Shown(kPanel));
    EXPECT_EQ(engine.timeScale, 1);
    ASSERT_EQ(provider.Requests("/me").size(), 1u);
    const auto me = provider.Requests("/me")[0];
    EXPECT_EQ(me.query, "fields=first_name,last_name,email");
    EXPECT_EQ(me.headers.at("authorization"), "Bearer fb-token");
    ASSERT_TRUE(Reaches("Home"));
    EXPECT_EQ(Profile().login(), 3);
    EXPECT_EQ(Profile().userName(), "Ann Lee");
    EXPECT_EQ(Profile().userImage(), provider.Base() + "/1001/picture?type=large");
    EXPECT_EQ(Profile().coins(), coins + SocialLogin::kFacebookReward);
    EXPECT_FALSE(LogHas("fb-token")) << "the access token is never logged";
    EXPECT_FALSE(LogHas("client-token-1"));
}

// The panel stands where a phone's sign-in view would: the back key closes it and cancels the login
// before the login screen's own rule (close the message box, else quit) has its turn.
TEST_F(SocialClientsTest, TheBackKeyWhileTheCodeShowsCancelsTheLoginAndQuitsOnlyLater) {
    Configure();
    OpenLogin();
    StartFacebookLogin();
    ASSERT_TRUE(Shown(kPanel));
    PressBack();
    Settle();
    EXPECT_FALSE(Shown(kPanel));
    EXPECT_FALSE(Facebook().LoginRunning());
    EXPECT_EQ(engine.timeScale, 1);
    EXPECT_EQ(Message(), "User cancelled login");
    EXPECT_EQ(device->QuitCalls(), 0);
    EXPECT_EQ(Profile().login(), 0);
    // The login was cancelled before the first 5-second interval had passed.
    EXPECT_EQ(Polls(), 0u);

    // One press, one step: the first closed the panel, this one closes the message box, and only
    // the next one quits.
    PressBack();
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(device->QuitCalls(), 0);
    PressBack();
    EXPECT_EQ(device->QuitCalls(), 1);
}

// A device login that never yields a token. The last entry of polls repeats, so a lone Pending()
// means pending for ever; codeLife is the code's life in seconds, and pollsSent is the exact
// number of polls expected by the end.
struct Unfinished {
    const char* name;
    std::vector<Reply> polls;
    int codeLife;
    bool playerCancels;
    size_t pollsSent;
};

// Found by GoogleTest through the argument's namespace, so a failure shows the case's name instead
// of the struct's raw bytes.
void PrintTo(const Unfinished& c, std::ostream* os) {
    *os << c.name;
}

class UnfinishedDeviceLogin : public SocialClientsTest, public ::testing::WithParamInterface<Unfinished> {};

TEST_P(UnfinishedDeviceLogin, EndsAsACancelledLoginThatStoresNothing) {
    // The provider's handlers read the script and the code's life when they answer, so both are
    // set before the login starts.
    polls = GetParam().polls;
    codeLife = GetParam().codeLife;
    Configure();
    OpenLogin();
    const int32_t coins = Profile().coins();
    StartFacebookLogin();
    ASSERT_TRUE(Shown(kPanel));
    if (GetParam().playerCancels) {
        // One interval passes first, so the cancel comes after a poll was answered as pending and
        // while the next is still due.
        runner.Advance(5);
        Settle();
        Press(std::string(kPanel) + "/Dialog/Cancel");
    }
    // After a cancel the login is no longer running, so this only settles; in the other cases it
    // steps the clock 5 seconds at a time until the login ends.
    PollUntilDone();
    EXPECT_EQ(Polls(), GetParam().pollsSent);
    EXPECT_FALSE(Facebook().LoginRunning());
    EXPECT_FALSE(Shown(kPanel));
    EXPECT_EQ(engine.timeScale, 1);
    EXPECT_EQ(Message(), "User cancelled login");
    EXPECT_TRUE(provider.Requests("/me").empty());
    EXPECT_EQ(Profile().login(), 0);
    EXPECT_EQ(Profile().coins(), coins);
    // This pref records that the first-login reward was paid; left at 0, a later successful login
    // can still earn it.
    EXPECT_EQ(prefs->GetInt("facebook"), 0);
    // The player may try again at once.
    PressBack();
    // The poll count runs on from the first login, but the index is capped at the last entry, so
    // this single answer serves any poll.
    polls = {Approved("fb-token")};
    StartFacebookLogin();
    EXPECT_TRUE(Shown(kPanel));
}

// The expected polls follow from the 5-second interval. Refused is pending at 5 seconds and
// declined at 10, so two. ExpiredOnTheClock has a 12-second code: polls at 5 and 10 fit, one at 15
// would come too late, so two again. The provider's own expiry ends the login at the first poll,
// and the player cancels after one.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnfinishedDeviceLogin,
    ::testing::Values(
        Unfinished{
            "Refused",
            {Pending(),
             ProviderFixture::Json(
                 400, R"({"error":{"message":"The user declined.","code":31,"error_subcode":1349175}})")},
            420,
            false,
            2},
        Unfinished{
            "ExpiredAtTheProvider",
            {ProviderFixture::Json(400,
                                   R"({"error":{"message":"expired","code":31,"error_subcode":1349152}})")},
            420,
            false,
            1},
        Unfinished{"ExpiredOnTheClock", {Pending()}, 12, false, 2},
        Unfinished{"CancelledByThePlayer", {Pending()}, 420, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The device login itself is approved; with no accounts left, the provider rejects the token at
// /me, so the failure comes after the polls.
TEST_F(SocialClientsTest, AGraphErrorFailsTheLogin) {
    accounts.clear();
    Configure();
    OpenLogin();
    StartFacebookLogin();
    PollUntilDone();
    EXPECT_EQ(Message(), "Login failed!");
    EXPECT_TRUE(LogHas("Error Response:\nInvalid OAuth access token."));
    EXPECT_EQ(Profile().login(), 0);
    EXPECT_EQ(prefs->GetInt("facebook"), 0);
    EXPECT_EQ(engine.sceneName(), "Login");
}

// Both bodies run through one launched app. Names are compared exactly, so the space before Lee is
// part of the expected value.
TEST_F(SocialClientsTest, ABodyWithOnlyOneNameGivesThatNameAlone) {
    struct Case {
        const char* body;
        const char* name;
    };
    for (const Case c :
         {Case{R"({"id":"7","first_name":"Ann"})", "Ann"}, Case{R"({"id":"7","last_name":"Lee"})", " Lee"}}) {
        SCOPED_TRACE(c.body);
        accounts = {{"fb-token", ProviderFixture::Json(200, c.body)}};
        polls = {Approved("fb-token")};
        {
            // The provider's handler advances this count under the same mutex.
            std::lock_guard lock(mutex);
            pollsAnswered = 0;
        }
        // The first pass installs the clients and launches; the second reuses the running app,
        // returning to the login screen and logging the previous account out so that a new device
        // login starts.
        if (!engine.GetService<engine::FacebookClient>()) {
            Configure();
            OpenLogin();
        } else {
            engine.LoadScene("Login");
            ASSERT_TRUE(Reaches("Login"));
            Facebook().LogOut();
        }
        StartFacebookLogin();
        PollUntilDone();
        ASSERT_TRUE(Reaches("Home"));
        EXPECT_EQ(Profile().userName(), c.name);
        EXPECT_EQ(Profile().userImage(), provider.Base() + "/7/picture?type=large");
    }
}

TEST_F(SocialClientsTest, TheFirstFacebookRewardIsPaidOncePerDeviceAcrossLogout) {
    // A second account behind its own token, so the login after the logout differs in everything
    // but the device.
    accounts["bo-token"] =
        ProviderFixture::Json(200, R"({"id":"2002","first_name":"Bo","last_name":"Park"})");
    Configure();
    OpenLogin();
    const int32_t coins = Profile().coins();
    StartFacebookLogin();
    PollUntilDone();
    ASSERT_TRUE(Reaches("Home"));
    EXPECT_EQ(Profile().coins(), coins + SocialLogin::kFacebookReward);
    EXPECT_EQ(prefs->GetInt("facebook"), 1);

    // Logged out as the settings panel does it, then another account on the same device.
    Profile().login(0);
    Facebook().LogOut();
    EXPECT_FALSE(Facebook().IsLoggedIn());
    engine.LoadScene("Login");
    ASSERT_TRUE(Reaches("Login"));
    // Two polls were already counted, but the index min(2, 0) still picks this only answer.
    polls = {Approved("bo-token")};
    StartFacebookLogin();
    PollUntilDone();
    ASSERT_TRUE(Reaches("Home"));
    EXPECT_EQ(Profile().userName(), "Bo Park") << "the new account's name alone";
    EXPECT_EQ(Profile().coins(), coins + SocialLogin::kFacebookReward) << "paid once per device";
}

TEST_F(SocialClientsTest, AppActivationsAreReportedOnlyWhenConfigured) {
    for (bool report : {false, true}) {
        SCOPED_TRACE(report);
        config->facebookAppEvents = report;
        // Built directly, without Configure or a launch, so the report flag passed here is all
        // that differs between the two passes.
        engine::DesktopFacebookClient client(
            engine, {"app-1", "client-token-1", provider.Base() + "/", report, "anon-1"}, browser, nullptr);
        bool initialised = false;
        client.Init([&] { initialised = true; }, [](bool) {});
        runner.Frame(0);
        EXPECT_TRUE(initialised);
        client.ActivateApp();
        // Waiting in the silent pass too means that a request sent by mistake would have been
        // recorded before the count below.
        ASSERT_TRUE(client.WaitUntilIdle(5s));
    }
    // The provider keeps the requests of both passes, so exactly one means that the pass with
    // reporting off sent none.
    auto events = provider.Requests("/app-1/activities");
    ASSERT_EQ(events.size(), 1u);
    auto form = events[0].Form();
    EXPECT_EQ(form["event"], "CUSTOM_APP_EVENTS");
    EXPECT_NE(form["custom_events"].find("fb_mobile_activate_app"), std::string::npos);
    EXPECT_EQ(form["anon_id"], "anon-1");
}

TEST_F(SocialClientsTest, GoogleSignsInThroughTheBrowserAndTheLoopbackRedirect) {
    // Plays the consent page: it sends the browser straight back to the client's own redirect
    // address with a code, echoing the state so the client can match the answer to its request.
    provider.On("/authorize", [](const ProviderFixture::Request& r) {
        auto q = r.Form();
        return Reply{302, "", {"Location: " + q["redirect_uri"] + "?code=c-1&state=" + q["state"]}};
    });
    provider.On("/token", [](const ProviderFixture::Request&) {
        return ProviderFixture::Json(200, R"({"access_token":"g-at","refresh_token":"g-rt"})");
    });
    // No picture in the body, which leads to the default avatar checked below.
    provider.On("/userinfo", [](const ProviderFixture::Request&) {
        return ProviderFixture::Json(200, R"({"name":"Cy Diaz"})");
    });
    // The fixture's browser only records the page; here it must follow the redirect, or the code
    // never reaches the client.
    browser->abandons = false;
    Configure(true, false);
    OpenLogin();
    Press("Login/LoginPanel/LoginWithGoogle");
    runner.Frame(0);
    // The cast relies on Configure having installed the desktop client; waiting on it lets the
    // whole exchange finish before frames carry the result into the app.
    auto& google = *static_cast<engine::DesktopGoogleSignIn*>(engine.GetService<engine::GoogleSignIn>());
    ASSERT_TRUE(google.WaitUntilIdle(10s));
    ASSERT_TRUE(Reaches("Home"));
    EXPECT_EQ(Profile().login(), 2);
    EXPECT_EQ(Profile().userName(), "Cy Diaz");
    EXPECT_EQ(Profile().userImage(), "0") << "an account without a picture gets the first avatar";
    EXPECT_TRUE(std::filesystem::exists(dataDir / kGoogleTokenFile));
    EXPECT_EQ(SocialLogin::Instance->messages.back(), "Welcome: Cy Diaz!");

    // Signing out from the settings forgets the account on this device.
    SocialLogin::Instance->OnSignOut();
    EXPECT_FALSE(std::filesystem::exists(dataDir / kGoogleTokenFile));
}

}  // namespace
}  // namespace Morvane::testing
