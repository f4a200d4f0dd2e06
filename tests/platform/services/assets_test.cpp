/*
 * Runs Assets on a real folder holding one file, ball.png, with a decoder that counts its calls.
 * Sprite() hands out a named sprite before any pixels exist, and the decode waits until
 * BuildDrawList() meets an Image that uses it. The test of FindAssetDirBeside() needs no Assets
 * object: it lays out folder trees and compares the path that comes back.
 */
#include "platform/services/assets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/draw_list.h"
#include "platform/ui/image.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Counts the files it is asked to decode and makes a 2 x 2 texture of each.
struct CountingDecoder : ImageDecoder {
    std::vector<std::string> loaded;
    std::shared_ptr<Texture> LoadFile(const std::string& path) override {
        loaded.push_back(path);
        return Texture::Create(2, 2);
    }
    bool Decode(const std::string&, Texture&) override { return false; }
};

struct AssetsTest : ::testing::Test {
    // The process id keeps two runs at the same time out of each other's folder. Tests within one
    // run share the name, so TearDown() has to remove it.
    fs::path dir = fs::temp_directory_path() / ("velmora_assets_test_" + std::to_string(::getpid()));
    CountingDecoder decoder;
    void SetUp() override {
        fs::create_directories(dir);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test looks for it. Its text is no real picture, which does no harm as CountingDecoder
        // never opens it.
        std::ofstream(dir / "ball.png") << "pixels";
        Log::ClearCaptured();
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(AssetsTest, APictureIsDecodedWhenFirstDrawnAndOnlyOnce) {
    Assets assets(dir.string(), &decoder);
    SpriteRef sprite = assets.Sprite("ball.png");
    EXPECT_EQ(sprite->name, "ball");
    EXPECT_TRUE(decoder.loaded.empty()) << "nothing has drawn it yet";
    EXPECT_EQ(assets.Sprite("ball.png"), sprite) << "one sprite per file";

    Engine e;
    GameObject* root = e.Create("UI");
    root->AddComponent<CanvasScaler>();
    root->AddComponent<Canvas>();
    root->CreateChild("Ball")->AddComponent<Image>()->sprite = sprite;
    BuildDrawList(e, nullptr);
    // The second build must find the texture the first one left on the sprite, so the count below
    // stays at one.
    BuildDrawList(e, nullptr);
    ASSERT_EQ(decoder.loaded.size(), 1u);
    EXPECT_EQ(decoder.loaded[0], assets.Path("ball.png"));
    ASSERT_TRUE(sprite->texture);
    EXPECT_EQ(sprite->texture->width, 2);
}

TEST_F(AssetsTest, AMissingPictureIsToldAtOnceAndNeverDecoded) {
    Assets assets(dir.string(), &decoder);
    SpriteRef sprite = assets.Sprite("gone.png");
    // Taken before Decode() is called, so the warning can only have come from Sprite() itself.
    const auto lines = Log::Captured();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "warning: Picture missing: " + assets.Path("gone.png"));
    sprite->Decode();
    EXPECT_TRUE(decoder.loaded.empty());
    EXPECT_FALSE(sprite->texture);
}

// The folders a program finds its assets in, relative to its own folder, so that an installed copy, a
// moved prefix and the build tree each find theirs.
TEST_F(AssetsTest, TheAssetFolderIsFoundRelativeToTheProgram) {
    struct Case {
        const char* what;
        std::vector<const char*> folders;  // made below the test's folder
        const char* program;
        const char* found;
    };
    const Case cases[] = {
        {"installed", {"usr/bin", "usr/share/velmora"}, "usr/bin", "usr/share/velmora"},
        {"moved prefix", {"opt/v/bin", "opt/v/share/velmora"}, "opt/v/bin", "opt/v/share/velmora"},
        {"build tree", {"build/src", "build/assets"}, "build/src", "build/assets"},
        {"beside the program", {"game/assets"}, "game", "game/assets"},
        {"installed wins", {"p/bin/assets", "p/assets", "p/share/velmora"}, "p/bin", "p/share/velmora"},
        {"none: the installed place", {"q/bin"}, "q/bin", "q/share/velmora"},
    };
    for (const Case& c : cases) {
        const fs::path root = dir / "tree";
        for (const char* folder : c.folders) fs::create_directories(root / folder);
        EXPECT_EQ(Assets::FindAssetDirBeside((root / c.program).string()), (root / c.found).string())
            << c.what;
        // Cleared for each case, or folders left by an earlier one could be found in place of the
        // expected one.
        fs::remove_all(root);
    }
}

}  // namespace
}  // namespace engine
