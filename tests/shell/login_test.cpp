/*
 * Plays the login screen through button presses and checks what the player is told, what the
 * profile holds and which scene comes next. The fixture launches the app, plants the answer to the
 * internet check and reaches the Google and Facebook test clients, whose sign-ins are finished by
 * hand. Frames carry the flow: a press asks for the internet check, a frame lets its answer start
 * the sign-in, the test finishes the client, and another frame lets the main loop apply the
 * result. Where cases differ just in their data, they run as parameterised tests over small
 * structs.
 */
#include <regex>

#include "shell/login_screen.h"
#include "shell/shell_fixture.h"
#include "shell/social_login.h"

namespace Morvane::testing {
namespace {

// Holds the launch, the planted network answer and the Facebook round trip. Helpers that use
// ASSERT macros have to return void, and a fatal failure in one ends that helper, not the test
// that called it.
class LoginTest : public ShellTest {
protected:
    // The clients go in ahead of Launch so that the app starts with them. With false the app runs
    // without them, which is the setting for the guest tests and the not-set-up messages.
    void OpenLogin(bool clients = true) {
        if (clients) WithSocialClients();
        Launch();
        ASSERT_TRUE(Reaches("Login"));
    }
    // The internet check answers; the sign-in starts on that answer.
    void Online(bool online = true) {
        // Must be planted before the press that makes the check. Offline is ok=false with status
        // 0, a request that got no HTTP answer, rather than a server error.
        engine::WebResponse r;
        r.ok = online;
        r.status = online ? 200 : 0;
        web->SetCannedResponse(config->internetProbeUrl, r);
    }
    SocialLogin& Social() { return *SocialLogin::Instance; }
    static engine::GoogleSignInResult Completed(std::string name, std::string picture) {
        engine::GoogleSignInResult r;
        r.end = engine::GoogleSignInResult::End::Completed;
        r.displayName = std::move(name);
        r.imageUrl = std::move(picture);
        return r;
    }
    // Needs the login scene on screen and an online answer planted. The first frame lets the
    // internet check start the sign-in, without which there is no login to finish; the last frame
    // lets the main loop apply the Graph answer. The body is passed on raw, so a test may hand in
    // text that isn't JSON.
    void FacebookLogin(const std::string& body) {
        Press("Login/LoginPanel/LoginWithFacebook");
        runner.Frame(0);
        ASSERT_TRUE(facebook->FinishLogin(true));
        engine::FacebookGraphResult graph;
        graph.rawResult = body;
        ASSERT_TRUE(facebook->AnswerGraph(graph));
        runner.Frame(0);
    }
    // Reads the panel held by DoNotDestroy, not the Login/LoadingPanel that the guest test looks
    // up by path. A missing panel counts as not loading.
    bool Loading() const {
        return DoNotDestroy::Instance->loadingPanel && DoNotDestroy::Instance->loadingPanel->activeSelf();
    }
};

TEST_F(LoginTest, AGuestGetsTheDeviceIdAThreeDigitNameAndTheFirstAvatar) {
    OpenLogin(false);
    Press("Login/LoginPanel/LoginAsGuest");
    EXPECT_EQ(Profile().login(), 1);
    EXPECT_EQ(Profile().userID(), device->UniqueIdentifier());
    const std::string first = Profile().userName();
    // regex_match has to match the whole name, so "Guest_099" and "Guest_1000" would both fail.
    EXPECT_TRUE(std::regex_match(first, std::regex("Guest_[1-9][0-9][0-9]"))) << first;
    EXPECT_EQ(Profile().userImage(), "0");
    EXPECT_EQ(prefs->GetString("username"), first) << "stored at once";
    EXPECT_TRUE(Shown("Login/LoadingPanel"));
    // The two waits bracket the delay: still on Login after 0.95 s, on Home within the next 0.2 s.
    runner.Advance(0.95);
    EXPECT_EQ(engine.sceneName(), "Login") << "a second behind the loading panel";
    ASSERT_TRUE(Reaches("Home", 0.2));
    EXPECT_EQ(HomeScreen::Instance->playerName->text, first);
}

TEST_F(LoginTest, GuestNamesAlwaysHaveThreeDigitsAndEachLoginMakesANewOne) {
    OpenLogin(false);
    auto* screen = At("Login")->GetComponent<LoginScreen>();
    // 400 draws from the 900 names between 100 and 999 give about 323 different ones on average,
    // so the bound of 250 leaves wide room for chance and still fails for a name that is reused.
    std::set<std::string> names;
    for (int i = 0; i < 400; ++i) {
        // Called directly, with no frame run in between, so the login scene stays loaded and the
        // screen pointer stays valid through the loop.
        screen->LoginAsGuest();
        ASSERT_TRUE(std::regex_match(Profile().userName(), std::regex("Guest_[1-9][0-9]{2}")))
            << Profile().userName();
        ASSERT_EQ(Profile().userID(), device->UniqueIdentifier());
        names.insert(Profile().userName());
    }
    EXPECT_GT(names.size(), 250u) << "names are drawn anew, from 100 to 999";
}

TEST_F(LoginTest, BackClosesTheMessageBoxThenQuitsEvenWhileLoading) {
    OpenLogin(false);
    Press("Login/LoginPanel/LoginWithGoogle");
    EXPECT_EQ(Message(), LoginScreen::kGoogleNotSetUp);
    PressBack();
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(device->QuitCalls(), 0);
    // Switched on by hand, so the second back press meets a loading panel with no message box left
    // to close.
    At("Login/LoadingPanel")->SetActive(true);
    PressBack();
    EXPECT_EQ(device->QuitCalls(), 1) << "the login screen's loading panel doesn't hold the back key";
}

TEST_F(LoginTest, WithoutSignInClientsTheButtonsSaySoAndStoreNothing) {
    OpenLogin(false);
    Press("Login/LoginPanel/LoginWithFacebook");
    EXPECT_EQ(Message(), LoginScreen::kFacebookNotSetUp);
    EXPECT_EQ(Profile().login(), 0);
    EXPECT_TRUE(web->Requests().empty()) << "no internet check either";
}

TEST_F(LoginTest, NoInternetIsSaidAndNoSignInStarts) {
    OpenLogin();
    Online(false);
    Press("Login/LoginPanel/LoginWithGoogle");
    runner.Frame(0);
    EXPECT_EQ(Message(), "No internet connection!");
    EXPECT_FALSE(Loading());
    // The clients are installed in this test, so an empty call list means that the failed check
    // held the sign-in back, not a missing client.
    EXPECT_TRUE(google->calls.empty());
}

TEST_F(LoginTest, AGoogleSignInCompletedOnItsOwnThreadIsTakenUpInTheFrameLoop) {
    OpenLogin();
    Online();
    Press("Login/LoginPanel/LoginWithGoogle");
    // The panel is up from the press itself, before a frame has run; the client's SignIn is looked
    // for after the frame that brings the check's answer.
    EXPECT_TRUE(Loading());
    runner.Frame(0);
    ASSERT_EQ(google->calls, std::vector<std::string>{"SignIn"});
    ASSERT_EQ(google->configurations.size(), 1u);
    EXPECT_TRUE(google->configurations[0].RequestIdToken);
    EXPECT_TRUE(google->configurations[0].RequestEmail);
    EXPECT_FALSE(google->configurations[0].UseGameSignIn);

    int homes = 0;
    // Replaces the Home scene with one that counts how often it is built and then builds the usual
    // screen. The counter is a local captured by reference, so Home must not be built after the
    // test body returns.
    engine.RegisterScene("Home", [&homes](engine::Engine& e) {
        ++homes;
        BuildHomeScene(e);
    });
    ASSERT_TRUE(google->Finish(Completed("Ada Byron", "https://pictures.example.com/ada.png")));
    EXPECT_EQ(Profile().login(), 0) << "nothing changes off the main thread";
    runner.Frame(0);
    // The login values these tests see are 0 for signed out, 1 for guest, 2 for Google and 3 for
    // Facebook.
    EXPECT_EQ(Profile().login(), 2);
    EXPECT_EQ(Profile().userName(), "Ada Byron");
    EXPECT_EQ(Profile().userImage(), "https://pictures.example.com/ada.png");
    EXPECT_EQ(Social().messages.back(), "Welcome: Ada Byron!");
    ASSERT_TRUE(Reaches("Home", 1));
    // A further second of frames gives an outcome that was left standing the chance to load Home
    // again, which would make the count 2.
    runner.Advance(1);
    EXPECT_EQ(homes, 1) << "an outcome is acted on once";
    EXPECT_EQ(Profile().coins(), 15000) << "no reward for Google";
}

// A Google sign-in that ends without an account: message is the text of the box, status the last
// status line. The name becomes part of the test's name, so it has to be letters, digits or
// underscores.
struct GoogleEndCase {
    const char* name;
    engine::GoogleSignInResult result;
    const char* message;
    const char* status;
};

// GoogleTest finds this by argument-dependent lookup, which is why it sits in the struct's
// namespace. A failing case then prints its name instead of the raw bytes of the struct.
void PrintTo(const GoogleEndCase& c, std::ostream* os) {
    *os << c.name;
}

// LoginTest already brings in GoogleTest's Test base, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class GoogleEndTest : public LoginTest, public ::testing::WithParamInterface<GoogleEndCase> {};

TEST_P(GoogleEndTest, AnUnfinishedGoogleSignInSaysWhyAndStoresNothing) {
    OpenLogin();
    Online();
    Press("Login/LoginPanel/LoginWithGoogle");
    runner.Frame(0);
    ASSERT_TRUE(google->Finish(GetParam().result));
    runner.Frame(0);
    EXPECT_EQ(Message(), GetParam().message);
    EXPECT_FALSE(Loading()) << "the player may try again";
    EXPECT_EQ(Social().messages.back(), GetParam().status);
    EXPECT_EQ(Profile().login(), 0);
    // Back at None after the outcome was handled, so later frames find nothing more to act on.
    EXPECT_EQ(Social().l_callback.load(), SocialLogin::loginCallBack::None);
}

engine::GoogleSignInResult Ended(engine::GoogleSignInResult::End end,
                                 std::vector<engine::GoogleSignInResult::Error> errors,
                                 std::string text = "") {
    engine::GoogleSignInResult r;
    r.end = end;
    r.errors = std::move(errors);
    r.exceptionText = std::move(text);
    return r;
}

// A fault that carries an error shows the player the same message as a cancel, and the status line
// tells the two apart. Without an error the exception text is used, joined with no space: "boom"
// gives "Got Unexpected Exception?!?boom".
INSTANTIATE_TEST_SUITE_P(
    Ends, GoogleEndTest,
    ::testing::Values(
        GoogleEndCase{"FaultedWithAnError",
                      Ended(engine::GoogleSignInResult::End::Faulted, {{"DeveloperError", "bad client id"}}),
                      "User cancelled login", "Got Error: DeveloperError bad client id"},
        GoogleEndCase{"FaultedWithoutAnError", Ended(engine::GoogleSignInResult::End::Faulted, {}, "boom"),
                      "Login failed!", "Got Unexpected Exception?!?boom"},
        GoogleEndCase{"Cancelled", Ended(engine::GoogleSignInResult::End::Canceled, {}),
                      "User cancelled login", "Canceled"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* name;
    const char* body;
    const char* expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class FacebookNameTest : public LoginTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(FacebookNameTest, TheNameIsTheFirstNameASpaceAndTheLastName) {
    OpenLogin();
    Online();
    FacebookLogin(GetParam().body);
    EXPECT_EQ(Profile().userName(), GetParam().expected);
    EXPECT_EQ(Profile().login(), 3);
    // The picture address is built from the id. The LastOnly body gives the id as a number and the
    // other two as a string, and both forms must come out as 4711.
    EXPECT_EQ(Profile().userImage(), "https://graph.facebook.com/4711/picture?type=large");
}

// The joining space belongs to the last name: without a last name the result is "Ann" with nothing
// after it, and without a first name it is " Lee" with the space kept.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FacebookNameTest,
    ::testing::Values(NameCase{"Both", R"({"id":"4711","first_name":"Ann","last_name":"Lee"})", "Ann Lee"},
                      NameCase{"FirstOnly", R"({"id":"4711","first_name":"Ann"})", "Ann"},
                      NameCase{"LastOnly", R"({"id":4711,"last_name":"Lee"})", " Lee"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginTest, TheFirstFacebookLoginOnADevicePaysFiveThousandOnce) {
    OpenLogin();
    Online();
    EXPECT_EQ(facebook->permissions, std::vector<std::string>{});
    FacebookLogin(R"({"id":"1","first_name":"Ann","last_name":"Lee"})");
    EXPECT_EQ(facebook->permissions, (std::vector<std::string>{"public_profile", "email"}));
    EXPECT_EQ(facebook->queries, std::vector<std::string>{"/me?fields=first_name,last_name,email"});
    // The 15000 coins that a Google login leaves unchanged, plus the reward of 5000.
    EXPECT_EQ(Profile().coins(), 20000);
    EXPECT_EQ(prefs->Committed().at("facebook"), engine::PrefStore::Value(1));
    EXPECT_TRUE(Profile().coinHistory.empty()) << "the reward is not in the coin history";
    const Achievements* first = nullptr;
    for (const auto& a : Profile().achievements)
        if (a.id == "achievement1") first = &a;
    // Fatal, because the next line reads through the pointer. It points into the profile's own
    // list, so it is used before the logout below.
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->fillAmount, 1);

    // Again, after logging out, with another account: nothing more.
    ASSERT_TRUE(Reaches("Home", 1));
    Press("Home/Header/OpenSettings");
    Press("Home/settings/Dialog/Logout");
    Press("Home/settings/logoutConfirm/Dialog/Logout");
    ASSERT_TRUE(Reaches("Login", 1));
    // This account has no last name on purpose: one left over from the first account would show up
    // as "Bo Lee".
    FacebookLogin(R"({"id":"2","first_name":"Bo"})");
    EXPECT_EQ(Profile().userName(), "Bo") << "the new account's name alone";
    EXPECT_EQ(Profile().coins(), 20000);
}

TEST_F(LoginTest, ACollectedFacebookAchievementStaysAsItIsButTheRewardIsPaid) {
    OpenLogin();
    Online();
    for (auto& a : Profile().achievements)
        if (a.id == "achievement1") {
            // Marks the achievement as collected. The fill of 0.5 differs from the 1 that a first
            // login otherwise sets, so a write to it would be noticed below.
            a.status = true;
            a.fillAmount = 0.5f;
        }
    FacebookLogin(R"({"id":"1","first_name":"Ann"})");
    EXPECT_EQ(Profile().coins(), 20000);
    for (const auto& a : Profile().achievements)
        if (a.id == "achievement1") {
            EXPECT_FLOAT_EQ(a.fillAmount, 0.5f);
        }
}

TEST_F(LoginTest, FacebookFailuresSayWhatHappened) {
    OpenLogin();
    Online();
    // Three attempts run on the same screen, so the second and third also show that a failure
    // leaves the button usable once its message box is closed.
    Press("Login/LoginPanel/LoginWithFacebook");
    runner.Frame(0);
    ASSERT_TRUE(facebook->FinishLogin(false));
    // No frame runs between the client's refusal and this check, so the message has to come from
    // within the client's answer.
    EXPECT_EQ(Message(), "User cancelled login");
    EXPECT_TRUE(facebook->queries.empty());
    EXPECT_EQ(Social().l_callback.load(), SocialLogin::loginCallBack::None);
    Press("Login/MessageBox/Dialog/Ok");

    Press("Login/LoginPanel/LoginWithFacebook");
    runner.Frame(0);
    ASSERT_TRUE(facebook->FinishLogin(true));
    engine::FacebookGraphResult failed;
    failed.error = "timeout";
    ASSERT_TRUE(facebook->AnswerGraph(failed));
    runner.Frame(0);
    EXPECT_EQ(Message(), "Login failed!");
    EXPECT_TRUE(LogHas("Error Response:\ntimeout"));
    Press("Login/MessageBox/Dialog/Ok");

    // Logged out between the login and the Graph answer.
    Press("Login/LoginPanel/LoginWithFacebook");
    runner.Frame(0);
    ASSERT_TRUE(facebook->FinishLogin(true));
    facebook->loggedIn = false;
    // The result carries no error, so it is the lost login that decides, and the player is told of
    // a cancel instead of a failure.
    ASSERT_TRUE(facebook->AnswerGraph({}));
    runner.Frame(0);
    EXPECT_EQ(Message(), "User cancelled login");
    EXPECT_EQ(Profile().login(), 0);
}

TEST_F(LoginTest, ABodyThatIsntAnObjectFailsTheLogin) {
    OpenLogin();
    Online();
    // Taken before the attempt. The client's own steps succeed in this test, so the body alone
    // causes the failure, and the old name must survive it.
    const std::string name = Profile().userName();
    FacebookLogin("not json");
    EXPECT_EQ(Message(), "Login failed!");
    EXPECT_EQ(Profile().login(), 0);
    EXPECT_EQ(Profile().userName(), name);
}

TEST_F(LoginTest, TheFacebookClientsStartDropsAFacebookLoginForTheNextLaunch) {
    WithSocialClients();
    // Starts from a returning guest's stored values and changes the login to Facebook's 3. Launch
    // is called directly because OpenLogin would insist on reaching the login screen.
    Stored stored = ReturningGuest();
    stored["login"] = 3;
    Launch(stored);
    EXPECT_EQ(facebook->calls, std::vector<std::string>{"Init"});
    // The client finishes starting after the launch has let the player in, so the login dropping
    // to 0 must not stop this run from going on to Home.
    ASSERT_TRUE(facebook->FinishInit(true));
    EXPECT_EQ(Profile().login(), 0);
    EXPECT_EQ(Profile().userName(), "Guest_417") << "name and picture stay";
    EXPECT_EQ(facebook->calls, (std::vector<std::string>{"Init", "ActivateApp", "LogOut"}));
    EXPECT_TRUE(LogHas("LogOut"));
    EXPECT_TRUE(Reaches("Home")) << "this run goes on";
}

TEST_F(LoginTest, AFacebookClientThatFailsToStartIsLoggedAndLoginStaysAvailable) {
    OpenLogin();
    ASSERT_TRUE(facebook->FinishInit(false));
    EXPECT_TRUE(LogHas("Failed to Initialize the Facebook SDK"));
    EXPECT_TRUE(Shown("Login/LoginPanel/LoginWithFacebook"));
}

TEST_F(LoginTest, WhileTheFacebookClientCoversTheGameTimeStands) {
    OpenLogin();
    // The argument says whether the game is visible: false means covered and time scale 0, true
    // brings it back to 1.
    facebook->CoverGame(false);
    EXPECT_EQ(engine.timeScale, 0);
    facebook->CoverGame(true);
    EXPECT_EQ(engine.timeScale, 1);
}

// A sign-in the player walked away from may still finish: its account must not sign the player back in.
struct AbandonedCase {
    const char* name;
    bool finishesFirst;  // the completion is recorded in the same frame, before the sign-out
};

void PrintTo(const AbandonedCase& c, std::ostream* os) {
    *os << c.name;
}

class AbandonedGoogleSignInTest : public LoginTest, public ::testing::WithParamInterface<AbandonedCase> {};

TEST_P(AbandonedGoogleSignInTest, ItsLateCompletionIsDropped) {
    OpenLogin();
    Online();
    Press("Login/LoginPanel/LoginWithGoogle");
    runner.Frame(0);
    // Without a sign-in under way there would be nothing for the sign-out to abandon.
    ASSERT_TRUE(google->pending());
    const std::string name = Profile().userName(), picture = Profile().userImage();
    // The case picks the order. Signing out first means the result arrives for an attempt already
    // left; finishing first means the result is already recorded when the sign-out comes, with no
    // frame in between to apply it.
    if (!GetParam().finishesFirst) Social().OnSignOut();
    ASSERT_TRUE(google->Finish(Completed("Ada Byron", "https://pictures.example.com/ada.png")));
    if (GetParam().finishesFirst) Social().OnSignOut();
    // A full second of frames, so that a result wrongly kept would have time to be applied and to
    // lead to Home.
    runner.Advance(1);

    EXPECT_EQ(Profile().login(), 0);
    EXPECT_EQ(Profile().userName(), name);
    EXPECT_EQ(Profile().userImage(), picture);
    EXPECT_EQ(engine.sceneName(), "Login");
    EXPECT_EQ(Message(), "") << "nothing to say about a sign-in the player left";
    for (const std::string& line : Social().messages) EXPECT_EQ(line.find("Welcome"), std::string::npos);

    // The next sign-in is the player's again.
    Online();
    Press("Login/LoginPanel/LoginWithGoogle");
    runner.Frame(0);
    ASSERT_TRUE(google->Finish(Completed("Ada Byron", "https://pictures.example.com/ada.png")));
    runner.Frame(0);
    // The drop belongs to the abandoned attempt alone: a fresh one with the same account goes
    // through.
    EXPECT_EQ(Profile().login(), 2);
    EXPECT_EQ(Profile().userName(), "Ada Byron");
}

INSTANTIATE_TEST_SUITE_P(Cases, AbandonedGoogleSignInTest,
                         ::testing::Values(AbandonedCase{"FinishesAfterTheSignOut", false},
                                           AbandonedCase{"FinishesInTheFrameOfTheSignOut", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginTest, TheStatusKeepsTheLastFiveLines) {
    OpenLogin();
    for (int i = 1; i <= 6; ++i) Social().AddStatusText("line " + std::to_string(i));
    EXPECT_EQ(Social().messages, (std::deque<std::string>{"line 2", "line 3", "line 4", "line 5", "line 6"}));
    EXPECT_TRUE(LogHas("=== Message : \nline 2\nline 3\nline 4\nline 5\nline 6"));
}

TEST_F(LoginTest, TheOtherGoogleOperationsSayWhatTheyCall) {
    OpenLogin();
    Social().OnGamesSignIn();
    // back() is the configuration of the latest call. A games sign-in has the game flag on and the
    // id token off, and the silent one after it must reverse both, or the games settings would
    // leak into it.
    EXPECT_TRUE(google->configurations.back().UseGameSignIn);
    EXPECT_FALSE(google->configurations.back().RequestIdToken);
    Social().OnSignInSilently();
    EXPECT_FALSE(google->configurations.back().UseGameSignIn) << "a later sign-in sets both back";
    EXPECT_TRUE(google->configurations.back().RequestIdToken);
    Social().OnDisconnect();
    EXPECT_EQ(google->calls, (std::vector<std::string>{"SignIn", "SignInSilently", "Disconnect"}));
    EXPECT_EQ(Social().messages, (std::deque<std::string>{"Calling Games SignIn", "Calling SignIn Silently",
                                                          "Calling Disconnect"}));
}

}  // namespace
}  // namespace Morvane::testing
