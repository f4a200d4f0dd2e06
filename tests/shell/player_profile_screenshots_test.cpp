// Pictures of the profile popup over the home screen, and of the desktop gallery's chooser over it,
// drawn by the desktop renderer at the two display shapes the game is laid out for.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/desktop/folder_gallery.h"
#include "platform/desktop/offscreen_renderer.h"
#include "platform/desktop/sdl_image_decoder.h"
#include "platform/services/assets.h"
#include "profile/panel_fixture.h"
#include "profile/player_info.h"
#include "profile/screenshot_file.h"
#include "shell/home_screen.h"
#include "shell/player_info_popup.h"
#include "shell/shell_scenes.h"

namespace fs = std::filesystem;

namespace Morvane::testing {
namespace {

struct Display {
    int width, height;
};
// GoogleTest finds this by argument-dependent lookup and prints a failing parameter as 1280x720
// instead of as raw bytes.
void PrintTo(const Display& d, std::ostream* os) {
    *os << d.width << "x" << d.height;
}

class ProfileScreenshots : public PanelTest, public ::testing::WithParamInterface<Display> {
protected:
    void Save(engine::OffscreenRenderer& renderer, const std::string& name) {
        SaveScreenshot(renderer, Engine(), name, GetParam().width, GetParam().height);
    }
};

TEST_P(ProfileScreenshots, ThePopupAndTheGalleryChooser) {
    engine::OffscreenRenderer renderer(GetParam().width, GetParam().height);
    // A machine that can't create the renderer skips the test instead of failing it.
    if (!renderer.ok()) GTEST_SKIP() << renderer.error();
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path pictures =
        fs::temp_directory_path() / ("velmora-screenshot-pictures-" + std::to_string(::getpid()));
    fs::create_directories(pictures);
    for (const char* name : {"beach.jpg", "birthday party.png", "me and the dog.jpeg", "sunset.png"})
        std::ofstream(pictures / name) << "";
    ::setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);

    // Stored values long enough to fill the labels, with avatar 4 and a win rate of 2 in 7.
    Start({{"totalplayed", 7},
           {"totalwin", 2},
           {"username", "Alex Morgan"},
           {"userimage", "4"},
           {"Coins", 48250}});
    // Set before the scene is built, so the layout and the renderer agree on the size.
    Engine().input.screenWidth = GetParam().width;
    Engine().input.screenHeight = GetParam().height;
    Engine().SetService<engine::Gallery>(std::make_shared<engine::FolderGallery>(Engine()));
    // The app's own avatars, as a desktop run has them.
    engine::SdlImageDecoder decoder;
    // Holds a pointer to the decoder, which is declared first and therefore destroyed last.
    engine::Assets assets("", &decoder);
    // The avatars must be loaded before the home scene is built and shows one.
    run->Holder().LoadAssets(assets);
    Engine().RegisterScene("Home", [](engine::Engine& e) { BuildHomeScene(e); });
    Engine().LoadSceneNow("Home");
    Advance(0.5);
    Show(HomeScreen::Instance->playerProfile);
    // Longer than the popup's 0.3 s fill delay, so the picture shows filled labels.
    Advance(0.5);
    Save(renderer, "player_profile");

    Press(HomeScreen::Instance->playerProfile, "Dialog/PickImage");
    // The row is found by its file name, so this must match one of the files created above.
    Press(Engine().FindPath("GalleryPicker"), "Dialog/List/Content/birthday party.png");
    Save(renderer, "gallery_chooser");
    ::unsetenv("XDG_PICTURES_DIR");
    // Removed after the second picture, as the chooser works on this folder until then.
    fs::remove_all(pictures);
}

INSTANTIATE_TEST_SUITE_P(Displays, ProfileScreenshots,
                         ::testing::Values(Display{1280, 720}, Display{2340, 1080}), [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs them unique; the sizes give 1280x720 and 2340x1080.
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace Morvane::testing
