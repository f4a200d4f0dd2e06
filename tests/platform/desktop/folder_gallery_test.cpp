/*
 * Points XDG_PICTURES_DIR at a freshly made temporary folder and uses the chooser as a player
 * would: PickImage opens it, clicks go to objects found by path, and HeadlessRunner frames let the
 * interface react. The answer arrives through a callback into fixture fields that the cases read
 * afterwards. Environment variables belong to the whole process, so they are saved before each
 * case and put back after it. Listing and loading are also called directly, without the chooser.
 */
#include "platform/desktop/folder_gallery.h"
// The desktop gallery's chooser over a real folder of files, and full-size loading with SDL_image.
#ifdef VELMORA_HAS_DESKTOP
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "platform/headless/headless_runner.h"
#include "platform/ui/event_system.h"
#include "platform/ui/input_field.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class FolderGalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folders;
        // remove_all then clears whatever an earlier run with the same id left behind.
        folder = fs::temp_directory_path() / ("velmora-gallery-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "Sub.png");  // a folder, however it is named
        WritePicture(folder / "b_wide.bmp", 64, 20);
        WritePicture(folder / "a_small.BMP", 3, 5);
        std::ofstream(folder / "notes.txt") << "not a picture";
        std::ofstream(folder / "fake.png") << "not a picture either";
        for (const char* name : {"XDG_PICTURES_DIR", "HOME"}) {
            const char* old = std::getenv(name);
            // The value is copied, because a later setenv may invalidate the pointer getenv
            // returned. nullopt records that the variable wasn't set, and TearDown then unsets it
            // instead of leaving it empty.
            saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv("XDG_PICTURES_DIR", folder.c_str(), 1);
        // Press sends its clicks through this engine's EventSystem, so it has to be installed
        // before any case runs.
        EventSystem::Install(engine);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        fs::remove_all(folder);
    }
    static void WritePicture(const fs::path& path, int w, int h) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 200, 40, 40, 255));
        SDL_SaveBMP(s, path.c_str());
        SDL_FreeSurface(s);
    }
    bool Press(const std::string& path) {
        GameObject* target = engine.FindPath(path);
        std::string why;
        // A path that finds nothing fails with an empty reason, since Click is not reached. The
        // frame after the click runs either way and lets its effects take place before the caller
        // looks.
        bool ok = target && EventSystem::Get(engine)->Click(target, &why);
        runner.Frame(0);
        EXPECT_TRUE(ok) << path << ": " << why;
        return ok;
    }
    // Opens the chooser; the answer lands in `answer` (outer nullopt: not answered yet).
    void Open() {
        // Only the flag is reset. answer keeps its previous value until the callback runs, so it
        // means something only while answered is true; nullopt then stands for a cancelled choice.
        answered = false;
        gallery.PickImage("Select a image", "image/*", [this](std::optional<std::string> path) {
            answered = true;
            answer = std::move(path);
        });
        runner.Frame(0);
    }

    // runner and gallery are built on the engine, so it is declared before them and destroyed
    // after them.
    Engine engine;
    HeadlessRunner runner{engine};
    FolderGallery gallery{engine};
    fs::path folder;
    std::map<std::string, std::optional<std::string>> saved;  // the environment as it was
    bool answered = false;
    std::optional<std::string> answer;
};

TEST_F(FolderGalleryTest, ListsOnlyThePictureFilesOfThePicturesFolderByName) {
    EXPECT_EQ(FolderGallery::PicturesFolder(), folder);
    std::vector<std::string> names;
    for (const auto& f : FolderGallery::PictureFiles(folder)) names.push_back(f.filename().string());
    // The extension's case doesn't matter, the folder Sub.png is left out, and fake.png is listed
    // because the listing doesn't look at contents.
    EXPECT_EQ(names, (std::vector<std::string>{"a_small.BMP", "b_wide.bmp", "fake.png"}));
    EXPECT_TRUE(FolderGallery::PictureFiles(folder / "missing").empty());

    ::unsetenv("XDG_PICTURES_DIR");
    ::setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(FolderGallery::PicturesFolder(), fs::path("/home/someone/Pictures"));
}

TEST_F(FolderGalleryTest, ARowFillsThePathAndChooseAnswersIt) {
    Open();
    ASSERT_NE(engine.FindPath("GalleryPicker/Dialog/List/Content/b_wide.bmp"), nullptr);
    EXPECT_EQ(engine.FindPath("GalleryPicker/Dialog/List/Content/notes.txt"), nullptr);
    Press("GalleryPicker/Dialog/Choose");
    EXPECT_FALSE(answered) << "nothing chosen yet";

    Press("GalleryPicker/Dialog/List/Content/b_wide.bmp");
    EXPECT_EQ(engine.FindPath("GalleryPicker/Dialog/Path")->GetComponent<InputField>()->text,
              (folder / "b_wide.bmp").string());
    Press("GalleryPicker/Dialog/Choose");
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer, (folder / "b_wide.bmp").string());
    // The chooser may still be there in the frame that handles the click; it has to be gone after
    // one more.
    runner.Frame(0);
    EXPECT_EQ(engine.FindPath("GalleryPicker"), nullptr) << "the chooser goes with its answer";
}

TEST_F(FolderGalleryTest, CancelAnswersNoPath) {
    Open();
    // A row is picked first to show that Cancel drops a path already filled in.
    Press("GalleryPicker/Dialog/List/Content/a_small.BMP");
    Press("GalleryPicker/Dialog/Cancel");
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer, std::nullopt);
}

// Counts the back key presses the scene under the chooser sees.
class BackKeyProbe : public Component {
public:
    int seen = 0;

protected:
    // Adds 1 for each frame in which the key reads as pressed.
    void Update() override { seen += gameObject()->engine().input.GetBackKeyDown(); }
};

TEST_F(FolderGalleryTest, TheBackKeyClosesTheChooserAloneAndAnswersNoPath) {
    // The probe is in the scene before the chooser opens, so it would count the press if the
    // chooser let it through.
    auto* probe = engine.Create("Scene")->AddComponent<BackKeyProbe>();
    Open();
    Press("GalleryPicker/Dialog/List/Content/a_small.BMP");
    engine.input.backDown = true;
    runner.Frame(0);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(probe->seen, 0) << "the press closes the chooser, not what lies under it";
    runner.Frame(0);
    EXPECT_EQ(engine.FindPath("GalleryPicker"), nullptr);

    // With no chooser open the key is the scene's again, and a later chooser takes it as the first did.
    engine.input.backDown = true;
    runner.Frame(0);
    EXPECT_EQ(probe->seen, 1);
    Open();
    engine.input.backDown = true;
    runner.Frame(0);
    EXPECT_TRUE(answered);
    EXPECT_EQ(probe->seen, 1);
}

TEST_F(FolderGalleryTest, LoadsAtFullSizeAndRefusesWhatIsNoPicture) {
    auto wide = gallery.LoadImageAtPath((folder / "b_wide.bmp").string());
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->width, 64);
    EXPECT_EQ(wide->height, 20);
    // fake.png appears in the listing but can't be decoded; like a file that doesn't exist, it
    // gives null.
    EXPECT_EQ(gallery.LoadImageAtPath((folder / "fake.png").string()), nullptr);
    EXPECT_EQ(gallery.LoadImageAtPath((folder / "gone.png").string()), nullptr);
}

}  // namespace
}  // namespace engine
#endif
