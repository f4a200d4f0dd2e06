// Which parts of the screen a frame changes: commands matched in order between two frames, and the
// areas they change merged into a few disjoint rectangles.
#ifdef VELMORA_HAS_DESKTOP
#include "platform/desktop/changed_areas.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr int kW = 1280, kH = 720;

int64_t Area(const SDL_Rect& r) {
    return int64_t(r.w) * r.h;
}

std::string Describe(const std::vector<SDL_Rect>& areas) {
    std::string out;
    for (const SDL_Rect& a : areas)
        out += "[" + std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.w) + "x" +
               std::to_string(a.h) + "]";
    return out.empty() ? "none" : out;
}

bool Covers(const std::vector<SDL_Rect>& areas, int x, int y) {
    const SDL_Point p{x, y};
    for (const SDL_Rect& a : areas)
        if (SDL_PointInRect(&p, &a)) return true;
    return false;
}

// ---- Merging ----

struct MergeCase {
    const char* name;
    std::vector<SDL_Rect> areas;
    size_t most;  // at most this many areas come out
};

void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

class MergeCases : public ::testing::TestWithParam<MergeCase> {};

// Whatever comes in, what comes out is disjoint, within the screen, at most kMaxAreas, and covers every
// pixel of the screen that came in.
TEST_P(MergeCases, AFewDisjointAreasCoverEveryChangedPixel) {
    const MergeCase& c = GetParam();
    const std::vector<SDL_Rect> merged = ChangedAreas::Merge(c.areas, kW, kH);
    EXPECT_LE(merged.size(), c.most) << Describe(merged);
    EXPECT_LE(merged.size(), size_t(ChangedAreas::kMaxAreas));
    const SDL_Rect screen{0, 0, kW, kH};
    for (size_t i = 0; i < merged.size(); ++i) {
        SDL_Rect inside;
        ASSERT_TRUE(SDL_IntersectRect(&merged[i], &screen, &inside));
        EXPECT_EQ(Area(inside), Area(merged[i])) << "off the screen: " << Describe(merged);
        for (size_t j = i + 1; j < merged.size(); ++j)
            EXPECT_FALSE(SDL_HasIntersection(&merged[i], &merged[j])) << Describe(merged);
    }
    for (const SDL_Rect& a : c.areas)
        for (int y = std::max(0, a.y); y < std::min(kH, a.y + a.h); y += 3)
            for (int x = std::max(0, a.x); x < std::min(kW, a.x + a.w); x += 3)
                ASSERT_TRUE(Covers(merged, x, y)) << x << "," << y << " left out of " << Describe(merged);
}

std::vector<SDL_Rect> Scattered(int count) {
    std::vector<SDL_Rect> out;
    for (int i = 0; i < count; ++i) out.push_back({10 + (i % 12) * 100, 10 + (i / 12) * 120, 20, 20});
    return out;
}

const MergeCase kMergeCases[] = {
    {"Nothing", {}, 0},
    {"EmptyAndOffScreenOnesDrop", {{10, 10, 0, 40}, {-50, -50, 20, 20}, {kW + 5, 0, 10, 10}}, 0},
    {"FarApartStayApart", {{0, 0, 40, 40}, {1000, 600, 40, 40}}, 2},
    {"OverlappingJoin", {{0, 0, 100, 100}, {50, 50, 100, 100}}, 1},
    {"NearlyTouchingJoin", {{0, 0, 100, 20}, {0, 22, 100, 20}}, 1},
    {"ChainsOfOverlapsJoin", {{0, 0, 100, 10}, {0, 12, 100, 10}, {90, 5, 300, 300}}, 1},
    {"ManyScatteredBecomeAtMostTheMost", Scattered(24), size_t(ChangedAreas::kMaxAreas)},
    {"MoreThanCanBeJoinedBecomeOne", Scattered(ChangedAreas::kMaxJoined + 1), 1},
    {"PartlyOffScreenIsCut", {{-10, -10, 50, 50}, {kW - 20, kH - 20, 60, 60}}, 2},
};

INSTANTIATE_TEST_SUITE_P(ChangedAreas, MergeCases, ::testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChangedAreasMerge, MostOfTheScreenBecomesExactlyTheScreen) {
    const std::vector<SDL_Rect> merged =
        ChangedAreas::Merge({{0, 0, kW, kH / 2 + 20}, {0, kH - 10, 30, 10}}, kW, kH);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(Describe(merged), Describe({{0, 0, kW, kH}}));
}

// ---- Finding ----

DrawCommand Box(float x, float y, Color32 color = {200, 100, 0, 255}) {
    DrawCommand c;
    c.rect = {x, y, 20, 20};
    c.color = color;
    return c;
}

// Bounds as a renderer would give them (y down); these tests only need them to be told apart.
std::vector<SDL_Rect> BoundsOf(const std::vector<DrawCommand>& list) {
    std::vector<SDL_Rect> out;
    for (const DrawCommand& c : list)
        out.push_back({int(c.rect.x), kH - int(c.rect.y + c.rect.h), int(c.rect.w), int(c.rect.h)});
    return out;
}

struct Frames {
    ChangedAreas changes;
    std::vector<SDL_Rect> Next(const std::vector<DrawCommand>& list, int w = kW, int h = kH) {
        auto bounds = BoundsOf(list);
        auto areas = changes.Find(list, bounds, w, h);
        changes.Remember(list, bounds, w, h);
        return areas;
    }
};

TEST(ChangedAreasFind, TheWholeScreenFirstThenNothingWhileTheFrameStaysTheSame) {
    Frames f;
    const std::vector<DrawCommand> list = {Box(0, 0), Box(100, 100)};
    EXPECT_EQ(Describe(f.Next(list)), Describe({{0, 0, kW, kH}}));
    EXPECT_EQ(Describe(f.Next(list)), "none");
    f.changes.Forget();
    EXPECT_EQ(Describe(f.Next(list)), Describe({{0, 0, kW, kH}})) << "after Forget";
    EXPECT_EQ(Describe(f.Next(list, 800, 600)), Describe({{0, 0, 800, 600}})) << "at a new size";
}

// A ball coming into the front of a row of balls, and the last one leaving, moves every command of the
// list by one; only the two balls' places change on screen.
TEST(ChangedAreasFind, ACommandComingInShiftsNoOtherOne) {
    std::vector<DrawCommand> row;
    for (int i = 0; i < 30; ++i) row.push_back(Box(float(100 + 30 * i), 300));
    Frames f;
    f.Next(row);
    std::vector<DrawCommand> next = row;
    next.pop_back();
    next.insert(next.begin(), Box(40, 500));
    const std::vector<SDL_Rect> areas = f.Next(next);
    ASSERT_EQ(areas.size(), 2u) << Describe(areas);
    int64_t covered = 0;
    for (const SDL_Rect& a : areas) covered += Area(a);
    EXPECT_EQ(covered, 2 * 20 * 20) << Describe(areas);
    EXPECT_TRUE(Covers(areas, 45, kH - 510)) << "the new ball";
    EXPECT_TRUE(Covers(areas, 100 + 30 * 29 + 5, kH - 310)) << "where the last ball was";
}

// A command that looks the same is still a change when its pixels or its bounds (its clip) changed.
TEST(ChangedAreasFind, NewPixelsOrNewBoundsAreAChange) {
    auto picture = std::make_shared<Sprite>();
    picture->texture = Texture::Create(2, 2);
    std::vector<DrawCommand> list = {Box(0, 0), Box(600, 300)};
    list[1].sprite = picture;
    Frames f;
    f.Next(list);
    ++picture->texture->version;
    EXPECT_EQ(Describe(f.Next(list)), Describe({BoundsOf(list)[1]}));

    ChangedAreas changes;
    std::vector<SDL_Rect> bounds = BoundsOf(list);
    changes.Remember(list, bounds, kW, kH);
    bounds[0].w = 10;  // the same command, now cut by a clip
    EXPECT_EQ(Describe(changes.Find(list, bounds, kW, kH)), Describe({BoundsOf(list)[0]}));
}

}  // namespace
#endif
