/*
 * Checks the helpers that screens share: loading pictures into an image, probing the internet,
 * showing a message box, changing scenes, and playing effects and vibration. Picture loads and
 * probes run as coroutines on the screen, so a test starts one, advances frames and answers the
 * pending request on the fake web client by hand. An avatar number is looked up in the holder, a
 * secure web address is downloaded and decoded, and a gallery path goes to the file loader.
 * Destroying the screen must end its pending work before the answer arrives.
 */
#include "profile/game_manager.h"

#include <set>

#include "platform/ui/image.h"
#include "profile/profile_fixture.h"
#include "profile/vibration.h"

namespace Morvane::testing {
namespace {

// Decodes nothing real: remembers the buffer it was handed and fills it as a picture of `decodedSide`.
class FakeDecoder : public engine::ImageDecoder {
public:
    // Judges by the ending alone: a .png gives a 640 by 480 texture and another file gives null,
    // the failure case. The path is noted either way, so a test can see which files were opened.
    std::shared_ptr<engine::Texture> LoadFile(const std::string& path) override {
        loaded.push_back(path);
        return path.ends_with(".png") ? engine::Texture::Create(640, 480) : nullptr;
    }
    bool Decode(const std::string& bytes, engine::Texture& into) override {
        // Noted before the size is overwritten below and before the bytes are judged, so it tells
        // what buffer the caller made even when decoding fails.
        bufferSides.emplace_back(into.width, into.height);
        if (bytes != "picture-bytes") return false;
        into.width = into.height = decodedSide;
        into.rgba.assign(size_t(decodedSide * decodedSide * 4), 0x7f);
        return true;
    }
    // Differs from the 200 and 90 of the buffers, so a texture's width shows whether the decoded
    // size took over.
    int decodedSide = 64;
    std::vector<std::string> loaded;
    std::vector<std::pair<int, int>> bufferSides;
};

class GameManagerTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        Launch();
        run->engine.SetService<engine::ImageDecoder>(decoder);
        image = run->engine.Create("Row")->AddComponent<engine::Image>();
        image->sprite = before;
    }

    std::shared_ptr<FakeDecoder> decoder = std::make_shared<FakeDecoder>();
    engine::Image* image = nullptr;
    // An empty but non-null sprite that the tests compare by pointer: the image still holding it
    // means that no new picture was set.
    engine::SpriteRef before = std::make_shared<engine::Sprite>();
};

// ---- Pictures ----

TEST_F(GameManagerTest, AnAvatarNumberShowsThatAvatarAtOnce) {
    Screen().StartCoroutine(Screen().LoadImageFromPath("3", image));
    // No frame has run yet: starting the coroutine carries it to its first wait, and an avatar
    // needs none.
    EXPECT_EQ(image->sprite, run->Holder().playerImages[3]);
    EXPECT_EQ(Screen().GetPlayerImage(9), run->Holder().playerImages[9]);
    EXPECT_TRUE(run->web->Requests().empty());
}

TEST_F(GameManagerTest, AnEmptyReferenceChangesNothing) {
    Screen().StartCoroutine(Screen().LoadImageFromPath("", image));
    run->runner.Advance(1);
    EXPECT_EQ(image->sprite, before);
    EXPECT_TRUE(run->web->Requests().empty());
    EXPECT_TRUE(decoder->loaded.empty());
}

TEST_F(GameManagerTest, WebPicturesShowOnceDownloadedIntoABufferSizedByHost) {
    struct Case {
        const char* url;
        int side;
    };
    const Case cases[] = {
        {"https://graph.facebook.com/10226/picture?type=large", 200},
        {"https://lh3.googleusercontent.com/a/photo.jpg", 90},
    };
    for (const Case& c : cases) {
        image->sprite = before;
        decoder->bufferSides.clear();
        Screen().StartCoroutine(Screen().LoadImageFromPath(c.url, image));
        run->runner.Advance(0.5);
        EXPECT_EQ(image->sprite, before) << "nothing changes before the download completes";
        ASSERT_TRUE(run->web->Respond(c.url, engine::WebResponse::Success("picture-bytes")));
        run->runner.Advance(0.1);

        // The buffer side follows the host: 200 for the Facebook picture, 90 for the Google one.
        // The decoder then resizes it to 64.
        EXPECT_EQ(decoder->bufferSides, (std::vector<std::pair<int, int>>{{c.side, c.side}})) << c.url;
        ASSERT_NE(image->sprite, before) << c.url;
        ASSERT_TRUE(image->sprite->texture);
        EXPECT_EQ(image->sprite->texture->width, decoder->decodedSide);
        EXPECT_EQ(image->sprite->pivotX, 0.0f);
        EXPECT_EQ(image->sprite->pivotY, 0.0f);
        EXPECT_EQ(image->sprite->pixelsPerUnit, 1.0f);
    }
}

TEST_F(GameManagerTest, AFailedDownloadLeavesTheImageAsItWas) {
    const std::string url = "https://lh3.googleusercontent.com/a/gone.jpg";
    Screen().StartCoroutine(Screen().LoadImageFromPath(url, image));
    ASSERT_TRUE(run->web->Respond(url, engine::WebResponse::Failure("404 Not Found", 404)));
    run->runner.Advance(0.5);
    EXPECT_EQ(image->sprite, before);
    EXPECT_TRUE(decoder->bufferSides.empty()) << "nothing is decoded after an error";
}

TEST_F(GameManagerTest, GalleryFilesLoadThroughTheFileLoader) {
    Screen().StartCoroutine(Screen().LoadImageFromPath("/sdcard/DCIM/me.png", image));
    ASSERT_NE(image->sprite, before);
    EXPECT_EQ(image->sprite->texture->width, 640);
    EXPECT_TRUE(image->sprite->texture->mipmaps);
    EXPECT_EQ(image->sprite->pivotX, 0.0f);
    EXPECT_EQ(image->sprite->pixelsPerUnit, 1.0f);

    image->sprite = before;
    Screen().StartCoroutine(Screen().LoadImageFromPath("/sdcard/DCIM/broken.heic", image));
    run->runner.Advance(0.1);
    // A null from the loader leaves the old sprite in place and writes the path to the log.
    EXPECT_EQ(image->sprite, before);
    EXPECT_TRUE(LogHas("Couldn't load texture from /sdcard/DCIM/broken.heic"));
    EXPECT_EQ(decoder->loaded, (std::vector<std::string>{"/sdcard/DCIM/me.png", "/sdcard/DCIM/broken.heic"}));
}

TEST_F(GameManagerTest, APictureLoadOnAScreenThatWentNeverCallsBack) {
    const std::string url = "https://lh3.googleusercontent.com/a/late.jpg";
    Screen().StartCoroutine(Screen().LoadImageFromPath(url, image));
    run->engine.Destroy(Screen().gameObject());
    run->runner.Advance(0.1);
    // The request outlives the screen, so Respond still finds it; the stopped coroutine is what
    // keeps the answer from reaching the image.
    ASSERT_TRUE(run->web->Respond(url, engine::WebResponse::Success("picture-bytes")));
    run->runner.Advance(0.5);
    EXPECT_EQ(image->sprite, before);
    EXPECT_TRUE(decoder->bufferSides.empty());
}

// A room member's or a game row's picture: the first avatar unless the reference can be read here, and
// never a file of the sender's choosing.
TEST_F(GameManagerTest, APeersPictureShowsTheFirstAvatarUnlessItCanBeReadHere) {
    struct Case {
        const char* name;
        std::string picture;
        int avatar;             // the avatar it shows, or -1 for a picture read here
        bool download = false;  // a web picture, answered with `answer`
        bool answerOk = false;
        int readSide = 0;  // the width of the picture read here
    };
    // Becomes the profile's own picture below, which makes it the one file path in the table that
    // LoadPeerImage may open.
    const std::string own = "/home/alex/Pictures/me.png";
    const Case cases[] = {
        {"AnotherDevicesGalleryFile", "/home/bo/Pictures/me.png", 0},
        {"ThisPlayersOwnGalleryFile", own, -1, false, false, 640},
        {"AvatarNumber", "6", 6},
        {"NotAnAvatarNumber", "x", 0},
        {"NoPicture", "", 0},
        {"PlainHttpIsAPathToo", "http://pictures.example/me.png", 0},
        {"WebPictureThatComes", "https://lh3.googleusercontent.com/a/bo.jpg", -1, true, true, 64},
        {"WebPictureThatFails", "https://lh3.googleusercontent.com/a/gone.jpg", 0, true, false},
    };
    run->Profile().userImage(own);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image->sprite = before;
        decoder->loaded.clear();
        Screen().StartCoroutine(Screen().LoadPeerImage(c.picture, image));
        run->runner.Advance(0.1);
        if (c.download) {
            EXPECT_EQ(image->sprite, run->Holder().playerImages[0]) << "the avatar shows while it downloads";
            ASSERT_TRUE(run->web->Respond(c.picture, c.answerOk
                                                         ? engine::WebResponse::Success("picture-bytes")
                                                         : engine::WebResponse::Failure("gone", 404)));
            run->runner.Advance(0.1);
        }
        if (c.avatar >= 0) {
            EXPECT_EQ(image->sprite, run->Holder().playerImages[size_t(c.avatar)]);
        } else {
            ASSERT_TRUE(image->sprite && image->sprite->texture);
            EXPECT_EQ(image->sprite->texture->width, c.readSide);
        }
        // Empty for the other seven rows, including the plain http one, which is treated as a path
        // and not fetched.
        EXPECT_EQ(decoder->loaded,
                  c.picture == own ? std::vector<std::string>{own} : std::vector<std::string>{})
            << "only this player's own file is opened";
    }
    // Collected over the whole table in order, so a row that asked the web without need would add
    // an entry here.
    EXPECT_EQ(run->web->RequestedUrls(),
              (std::vector<std::string>{"https://lh3.googleusercontent.com/a/bo.jpg",
                                        "https://lh3.googleusercontent.com/a/gone.jpg"}));
}

// ---- Internet probe ----

TEST_F(GameManagerTest, TheInternetProbeReportsWhetherThePageCameBack) {
    run->config->internetProbeUrl = "http://probe.example/";
    for (bool online : {true, false}) {
        // Collects the calls instead of keeping the last one, so a second report would fail the
        // comparison too.
        std::vector<bool> reports;
        Screen().StartCoroutine(Screen().CheckInternet([&](bool ok) { reports.push_back(ok); }));
        run->runner.Advance(2);
        EXPECT_TRUE(reports.empty()) << "no time limit of its own";
        ASSERT_TRUE(
            run->web->Respond("http://probe.example/", online ? engine::WebResponse::Success("<html>")
                                                              : engine::WebResponse::Failure("no route")));
        run->runner.Advance(0.1);
        EXPECT_EQ(reports, std::vector<bool>{online});
    }
}

TEST_F(GameManagerTest, AProbeOnAScreenThatWentNeverCallsBack) {
    bool called = false;
    Screen().StartCoroutine(Screen().CheckInternet([&](bool) { called = true; }));
    run->engine.Destroy(Screen().gameObject());
    run->runner.Advance(0.1);
    // Makes sure that a request really went out; otherwise a callback that never came would prove
    // nothing.
    ASSERT_EQ(run->web->PendingCount(), 1u);
    run->web->Respond(size_t(0), engine::WebResponse::Success("ok"));
    run->runner.Advance(0.5);
    EXPECT_FALSE(called);
}

// ---- Message box and scene loads ----

struct Panels {
    // Builds an overlay that is showing and a box that is hidden, so a message has to change both.
    // The engine owns the objects; these are plain pointers that must not be used once their scene
    // has gone.
    explicit Panels(engine::Engine& engine) {
        loading = engine.Create("LoadingPanel");
        box = engine.Create("MessageBox");
        box->SetActive(false);
        label = box->CreateChild("Message")->AddComponent<engine::Text>();
        fill = loading->CreateChild("Fill")->AddComponent<engine::Image>();
        fill->type = engine::Image::Type::Filled;
        // Neither empty nor full, so a write of 0 or 1 can be seen.
        fill->fillAmount = 0.25f;
        percent = loading->CreateChild("Percent")->AddComponent<engine::Text>();
    }
    GameObject* loading;
    GameObject* box;
    engine::Text* label;
    engine::Image* fill;
    engine::Text* percent;
};

TEST_F(GameManagerTest, AMessageEndsTheLoadingOverlay) {
    Panels panels(run->engine);
    Screen().InitializeMessageBox(panels.loading, panels.box, panels.label);
    Screen().ShowMessageBox("You lost internet connection!, please try again");
    EXPECT_TRUE(panels.box->activeSelf());
    EXPECT_FALSE(panels.loading->activeSelf());
    EXPECT_EQ(panels.label->text, "You lost internet connection!, please try again");
}

class SceneLoadTest : public GameManagerTest {
protected:
    void SetUp() override {
        GameManagerTest::SetUp();
        run->engine.RegisterScene("Home", [](engine::Engine& e) { e.Create("HomeRoot"); });
    }
    // Label texts and fills as each frame draws them, until the scene changes.
    void RunLoad(Panels& panels) {
        run->engine.onDraw = [&] {
            // The panels went with the old scene, so their pointers must not be read once Home is
            // up.
            if (run->engine.sceneName() == "Home") return;
            labels.push_back(panels.percent->text);
            fills.push_back(panels.fill->fillAmount);
        };
        // The cap of 20 frames lets the test fail if the load never finishes, instead of looping
        // for ever.
        for (int frame = 0; frame < 20 && run->engine.sceneName() != "Home"; ++frame)
            run->runner.Frame(1.0 / 60);
        // The callback holds a reference to the caller's panels and must not outlive them.
        run->engine.onDraw = nullptr;
    }
    std::vector<std::string> labels;
    std::vector<float> fills;
};

TEST_F(SceneLoadTest, TheProgressLabelRisesWithTheLoad) {
    Panels panels(run->engine);
    panels.loading->SetActive(false);
    Screen().LoadScene("Home", panels.loading, 0, panels.fill, panels.percent);
    EXPECT_TRUE(panels.loading->activeSelf());
    RunLoad(panels);
    EXPECT_EQ(run->engine.sceneName(), "Home");
    // Three frames are drawn before the switch, at 0, 1/3 and 2/3 of the load; the label rounds to
    // two digits, so 0.667 reads 67%.
    EXPECT_EQ(labels, (std::vector<std::string>{"Loading... 00%", "Loading... 33%", "Loading... 67%"}));
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_FLOAT_EQ(fills[0], 0);
    EXPECT_NEAR(fills[1], 0.333f, 0.001f);
    EXPECT_NEAR(fills[2], 0.667f, 0.001f);
}

TEST_F(SceneLoadTest, WithoutAFillImageNoPercentageIsWritten) {
    Panels panels(run->engine);
    panels.percent->text = "";
    panels.loading->SetActive(false);
    Screen().LoadScene("Home", panels.loading, 0, nullptr, panels.percent);
    EXPECT_TRUE(panels.loading->activeSelf());
    RunLoad(panels);
    EXPECT_EQ(run->engine.sceneName(), "Home");
    // The same three frames are drawn; the missing fill image turns off the label as well as the
    // bar.
    ASSERT_EQ(labels.size(), 3u);
    for (const auto& text : labels) EXPECT_EQ(text, "");
}

TEST_F(SceneLoadTest, TheWaitComesBeforeTheLoadAndAScreenThatStaysSeesTheBarFull) {
    // A screen and a bar that outlive the switch, as the holder's objects do.
    Panels panels(run->engine);
    // Without these two calls the bar and the screen that moves it would go with the old scene
    // before the last write.
    run->engine.DontDestroyOnLoad(panels.loading);
    run->engine.DontDestroyOnLoad(Screen().gameObject());
    Screen().LoadScene("Home", nullptr, 1, panels.fill, panels.percent);
    run->runner.Advance(0.95);
    EXPECT_NE(run->engine.sceneName(), "Home");
    EXPECT_EQ(panels.percent->text, "");
    run->runner.Advance(0.5);
    EXPECT_EQ(run->engine.sceneName(), "Home");
    EXPECT_EQ(panels.fill->fillAmount, 1.0f);
}

// ---- Sound, vibration, store link ----

TEST_F(GameManagerTest, EffectsPlayOnlyWhenSoundIsExactlyOneAndOverlap) {
    // Just 1 counts as on: 0 and 2 both stay silent.
    for (int setting : {0, 2}) {
        run->Profile().sound(setting);
        Screen().PlaySound(SoundEffect::CoinsPaid);
    }
    EXPECT_TRUE(run->Clips().empty());
    run->Profile().sound(1);
    Screen().PlaySound(SoundEffect::CoinsPaid);
    Screen().PlaySound(SoundEffect::MarkCard);
    EXPECT_EQ(run->Clips(), (std::vector<std::string>{EffectClip(SoundEffect::CoinsPaid),
                                                      EffectClip(SoundEffect::MarkCard)}));
    // Equal start times show that the second effect doesn't wait for the first to end.
    EXPECT_EQ(run->audio->played[0].time, run->audio->played[1].time);
}

TEST_F(GameManagerTest, VibrationIsSeventyFiveMillisecondsUnlessSwitchedOff) {
    // Unlike sound, a setting other than 0 counts as on here: 1 and 5 give the two pulses and 0
    // gives none.
    for (int setting : {0, 1, 5}) {
        run->Profile().vibration(setting);
        Vibration::VibratePop();
    }
    EXPECT_EQ(run->vibrator->calls, (std::vector<int>{75, 75}));
}

TEST_F(GameManagerTest, TheStoreLinkNamesThisApp) {
    run->config->storeUrl = "https://play.example.org";
    run->device->SetPackageIdentifier("com.velmora.beta");
    // Built from the configured store address and the device's package identifier, with a fixed
    // path between them.
    EXPECT_EQ(Screen().ShareURL(), "https://play.example.org/store/apps/details?id=com.velmora.beta");
}

TEST(GameManagerAlphabet, RoomCodesAvoidLookAlikes) {
    GameManager screen;
    std::set<char> unique(screen.characters.begin(), screen.characters.end());
    EXPECT_EQ(screen.characters.size(), 58u);
    // The set drops repeats, so equal sizes mean that no character occurs twice.
    EXPECT_EQ(unique.size(), 58u);
    for (char c : {'0', 'l', 'I', 'O'}) EXPECT_FALSE(unique.count(c)) << c;
}

}  // namespace
}  // namespace Morvane::testing
