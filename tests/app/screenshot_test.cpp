// The desktop runner end to end: the real program renders a scene under SDL's dummy video driver and
// saves the frame, which must be a 1280×720 PNG that shows something.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>

#include "app/child_process.h"

#ifdef VELMORA_HAS_DESKTOP
#include <SDL.h>
#include <SDL_image.h>
#endif

namespace {

namespace fs = std::filesystem;

// Kept after the run so a person can look at them: <build dir>/screenshots unless the build names a folder.
fs::path ScreenshotDir() {
#ifdef VELMORA_SCREENSHOT_DIR
    return VELMORA_SCREENSHOT_DIR;
#else
    return fs::path(VELMORA_BINARY).parent_path() / "screenshots";
#endif
}

// Width and height from the IHDR chunk, which a PNG must start with.
bool ReadPngSize(const fs::path& file, uint32_t& width, uint32_t& height) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 24> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return false;
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!std::equal(signature, signature + 8, head.begin())) return false;
    if (std::string(head.begin() + 12, head.begin() + 16) != "IHDR") return false;
    auto be32 = [&](int at) {
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 |
               head[at + 3];
    };
    width = be32(16);
    height = be32(20);
    return true;
}

#ifdef VELMORA_HAS_DESKTOP
struct Rgb {
    int r, g, b;
};

// The decoded picture, as RGB by pixel.
class Picture {
public:
    explicit Picture(const fs::path& file) {
        if (SDL_Surface* loaded = IMG_Load(file.c_str())) {
            surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
        }
    }
    ~Picture() {
        if (surface_) SDL_FreeSurface(surface_);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    bool ok() const { return surface_ != nullptr; }
    int width() const { return surface_->w; }
    int height() const { return surface_->h; }
    // (x, y) from the top-left corner, as the file stores rows.
    Rgb At(int x, int y) const {
        auto* p = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
        return {p[0], p[1], p[2]};
    }
    // The share of the pixels in the box [x0, x1) × [y0, y1) within `tolerance` of `colour`.
    double Share(int x0, int y0, int x1, int y1, Rgb colour, int tolerance = 12) const {
        size_t near = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                Rgb c = At(x, y);
                near += std::abs(c.r - colour.r) <= tolerance && std::abs(c.g - colour.g) <= tolerance &&
                        std::abs(c.b - colour.b) <= tolerance;
            }
        return double(near) / double((x1 - x0) * (y1 - y0));
    }
    // The share of pixels in the most common colour, and how many colours there are.
    std::pair<double, size_t> ColourSpread() const {
        std::map<uint32_t, size_t> counts;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) {
                Rgb c = At(x, y);
                ++counts[uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b)];
            }
        size_t most = 0;
        for (auto& [colour, n] : counts) most = std::max(most, n);
        return {double(most) / double(width() * height()), counts.size()};
    }

private:
    SDL_Surface* surface_ = nullptr;
};

#endif

// Renders `scene` for `after` seconds and saves the frame; returns the program's exit code.
int Screenshot(const std::string& scene, double after, const fs::path& file, const fs::path& dataDir) {
    fs::remove(file);
    return Morvane::testing::RunToEnd(
        {VELMORA_BINARY, "--data-dir", dataDir.string(), "--scene", scene, "--screenshot", file.string(),
         "--after", std::to_string(after)},
        "", {.output = "/dev/null", .env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}});
}

struct Shot {
    std::string scene;
    double after;  // past the showcase's loading bar, and the game's loading panel
};

void PrintTo(const Shot& shot, std::ostream* os) {
    *os << shot.scene << " after " << shot.after << " s";
}

class ScreenshotTest : public ::testing::TestWithParam<Shot> {
protected:
    ScreenshotTest() {
        const std::string& scene = GetParam().scene;
        dataDir = fs::path(::testing::TempDir()) / ("velmora-shot-" + scene + "-" + std::to_string(getpid()));
        fs::remove_all(dataDir);
        fs::create_directories(ScreenshotDir());
        file = ScreenshotDir() / (scene + ".png");
    }
    ~ScreenshotTest() override { fs::remove_all(dataDir); }
    fs::path dataDir, file;
};

TEST_P(ScreenshotTest, SavesAFullSizeFrameThatShowsTheScene) {
#ifndef VELMORA_HAS_DESKTOP
    GTEST_SKIP() << "this build has no desktop window";
#else
    ASSERT_EQ(Screenshot(GetParam().scene, GetParam().after, file, dataDir), 0)
        << "see " << (dataDir / "velmora.log");
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(ReadPngSize(file, width, height)) << file << " is no PNG";
    EXPECT_EQ(width, 1280u);
    EXPECT_EQ(height, 720u);

    Picture picture(file);
    ASSERT_TRUE(picture.ok()) << IMG_GetError();
    auto [commonest, colours] = picture.ColourSpread();
    EXPECT_LT(commonest, 0.9) << "one colour covers nearly all of the frame";
    EXPECT_GT(colours, 50u) << "too few colours for text, pictures and panels";

    if (GetParam().scene == "Showcase") {
        // The loading cover is gone: the page background down the left margin, the blue counter button
        // and the list's first row on its surface (the canvas is 1280×720 at scale 1). Shares, not single
        // pixels, since the counter's particle burst may fly over any spot.
        EXPECT_GT(picture.Share(0, 0, 40, 720, {22, 28, 48}), 0.9);
        EXPECT_GT(picture.Share(60, 120, 320, 192, {64, 132, 255}), 0.5);
        EXPECT_GT(picture.Share(690, 150, 1210, 198, {46, 58, 96}), 0.5);
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Scenes, ScreenshotTest,
                         ::testing::Values(Shot{"Showcase", 1.5}, Shot{"CardShowcase", 1}, Shot{"Game", 3}),
                         [](const auto& info) { return info.param.scene; });

}  // namespace
