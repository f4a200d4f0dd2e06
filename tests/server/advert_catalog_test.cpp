// The advert units a server serves from its folder: descriptions, pictures, and what it refuses.
#include "advert_catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace Morvane::server {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Writes real unit folders into a temporary directory and checks what AdvertCatalog makes of them.
// Serve takes a path: a unit's name asks for its JSON description, the name followed by /image for
// its picture. The refusal cases run one test body over a table of paths and expected statuses.
// The fill tests also pass a device name and a time of their own, so an hour's limit is tried
// without waiting. A test's folder is made in SetUp and removed in TearDown, so Unit may be called
// from the test body or from a derived SetUp after the base one.
class AdvertCatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart, and the test's name
        // keeps tests of one process apart. A parameterised name holds a slash, as in
        // AnswersAnErrorAndNoFile/UnknownUnit, so the folder is then two levels deep.
        dir = fs::temp_directory_path() / ("velmora-adverts-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown may have left files under a process id that has come
        // round again.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Calling it again for the same unit replaces both files, since an ofstream truncates what it
    // opens. The streams are temporaries, closed at the end of their statements, so the files are
    // complete before the catalog reads them.
    void Unit(const std::string& unit, const std::string& description, const std::string& picture = "PNG") {
        fs::create_directories(dir / unit);
        std::ofstream(dir / unit / "advert.json") << description;
        std::ofstream(dir / unit / "picture.png") << picture;
    }

    fs::path dir;
};

TEST_F(AdvertCatalogTest, ARewardedUnitIsDescribedWithItsPictureAddressAndReward) {
    Unit("velmora-rewarded",
         R"({"kind":"rewarded","title":"Free coins","seconds":15,"picture":"picture.png",)"
         R"("reward":{"type":"coins","amount":10}})");
    AdvertCatalog catalog(dir.string());
    AdvertCatalog::Answer answer = catalog.Serve("velmora-rewarded");
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.contentType, "application/json");
    // Both sides are parsed, so key order and spacing don't matter, but an extra or missing field
    // fails. The file name given as "picture" must come out as the address "image".
    EXPECT_EQ(Json::parse(answer.body), Json::parse(R"({"unitId":"velmora-rewarded","kind":"rewarded",
        "title":"Free coins","seconds":15,"image":"/ads/velmora-rewarded/image",
        "reward":{"type":"coins","amount":10}})"));

    AdvertCatalog::Answer picture = catalog.Serve("velmora-rewarded/image");
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, "image/png");
    ASSERT_TRUE(picture.picture);
    EXPECT_EQ(*picture.picture, "PNG");
}

TEST_F(AdvertCatalogTest, AnInterstitialHasNoReward) {
    // The file does carry a reward, so its absence from the answer comes from the kind and not
    // from missing input.
    Unit("wheel", R"({"kind":"interstitial","title":"Spin","seconds":5,"picture":"picture.png",)"
                  R"("reward":{"type":"coins","amount":10}})");
    Json answer = Json::parse(AdvertCatalog(dir.string()).Serve("wheel").body);
    EXPECT_FALSE(answer.contains("reward"));
    EXPECT_EQ(answer["kind"], "interstitial");
}

// One row of the table below: the name becomes the test's suffix, the path goes to Serve, and the
// status is what must come back.
struct RefusalCase {
    const char* name;
    const char* path;
    int status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusalCase; without it a failure would print the struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class AdvertRefusalTest : public AdvertCatalogTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AdvertRefusalTest, AnswersAnErrorAndNoFile) {
    Unit("good", R"({"kind":"interstitial","title":"Spin","seconds":5,"picture":"picture.png"})");
    // Differs from "good" in its seconds alone, so the length is what gets it refused. The 500
    // here has nothing to do with the status 500 expected for it.
    Unit("long", R"({"kind":"interstitial","title":"Spin","seconds":500,"picture":"picture.png"})");
    // The file named here exists, so the refusal can't be put down to a missing picture; it lies
    // in another unit's folder.
    Unit("outside", R"({"kind":"interstitial","title":"Spin","seconds":5,"picture":"../good/advert.json"})");
    // This file exists too, and in the unit's own folder, which leaves its not being a picture as
    // the reason.
    Unit("script", R"({"kind":"interstitial","title":"Spin","seconds":5,"picture":"advert.json"})");
    Unit("broken", "{not json");
    std::ofstream(dir / "secret.txt") << "not for clients";
    AdvertCatalog::Answer answer = AdvertCatalog(dir.string()).Serve(GetParam().path);
    EXPECT_EQ(answer.status, GetParam().status) << answer.body;
    EXPECT_EQ(answer.contentType, "application/json");
    EXPECT_TRUE(Json::parse(answer.body).contains("error"));
}

// A path that names nothing to serve expects 404; a unit that is there but has a bad description
// or picture expects 500. The last argument names the tests, and GoogleTest wants those names
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Paths, AdvertRefusalTest,
                         ::testing::Values(RefusalCase{"UnknownUnit", "missing", 404},
                                           RefusalCase{"DotDot", "../secret.txt", 404},
                                           RefusalCase{"DotDotImage", "../good/image", 404},
                                           RefusalCase{"Empty", "", 404},
                                           RefusalCase{"Slash", "good/advert.json", 404},
                                           RefusalCase{"LongerThanAllowed", "long", 500},
                                           RefusalCase{"PictureOutsideItsFolder", "outside/image", 500},
                                           RefusalCase{"PictureNotAPicture", "script/image", 500},
                                           RefusalCase{"NotJson", "broken", 500}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdvertCatalogTest, WithoutAFolderNothingIsServed) {
    EXPECT_EQ(AdvertCatalog("").Serve("velmora-rewarded").status, 404);
}

TEST_F(AdvertCatalogTest, AChangedAdvertIsServedWithoutARestart) {
    // One catalog is asked before and after the files appear, so a miss that it remembered would
    // fail the second check.
    AdvertCatalog catalog(dir.string());
    EXPECT_EQ(catalog.Serve("wheel").status, 404);
    Unit("wheel", R"({"kind":"interstitial","title":"Spin","seconds":5,"picture":"picture.png"})");
    EXPECT_EQ(catalog.Serve("wheel").status, 200);
}

TEST_F(AdvertCatalogTest, APictureIsOneSharedCopyUntilItsFileChanges) {
    const std::string description =
        R"({"kind":"interstitial","title":"Spin","seconds":5,"picture":"picture.png"})";
    Unit("wheel", description, "first");
    AdvertCatalog catalog(dir.string());
    auto first = catalog.Serve("wheel/image").picture;
    ASSERT_TRUE(first);
    // Compares the pointers, not the text behind them, so a second reading into a new buffer would
    // fail even with equal bytes.
    EXPECT_EQ(catalog.Serve("wheel/image").picture, first) << "the same bytes, not a copy";

    // The text grows from 5 to 14 bytes, so the change shows in the file's size even if both
    // writes get the same timestamp.
    Unit("wheel", description, "second, longer");
    auto second = catalog.Serve("wheel/image").picture;
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, "second, longer");
    EXPECT_EQ(*first, "first") << "an answer still being sent keeps its bytes";

    // The description stays in place; the 404 shows that a picture read earlier is not served once
    // its file has gone.
    fs::remove(dir / "wheel" / "picture.png");
    EXPECT_EQ(catalog.Serve("wheel/image").status, 404);
}

class AdvertFillTest : public AdvertCatalogTest {
protected:
    void SetUp() override {
        // Has to come first: it sets dir, which Unit writes under.
        AdvertCatalogTest::SetUp();
        Unit("velmora-rewarded",
             R"({"kind":"rewarded","title":"Free coins","seconds":15,"picture":"picture.png",)"
             R"("reward":{"type":"coins","amount":10}})");
        Unit("velmora-interstitial",
             R"({"kind":"interstitial","title":"Spin","seconds":5,"picture":"picture.png"})");
    }
    // The status of a description asked for by `device`, `seconds` after the start.
    int Ask(AdvertCatalog& catalog, const char* unit, const char* device, double seconds) {
        // The whole answer is kept in `last`, so a test can read the body after checking the
        // status. The cast is needed to go from fractional seconds to the clock's own ticks.
        last = catalog.Serve(unit, device,
                             start + std::chrono::duration_cast<AdvertCatalog::Clock::duration>(
                                         std::chrono::duration<double>(seconds)));
        return last.status;
    }
    // Taken once for each test; the times asked about are offsets from it, so how long the test
    // really takes doesn't matter.
    AdvertCatalog::Clock::time_point start = AdvertCatalog::Clock::now();
    AdvertCatalog::Answer last;
};

TEST_F(AdvertFillTest, ADeviceGetsFiveRewardedVideosAnHour) {
    AdvertCatalog catalog(dir.string());
    // These are filled at 0, 60, 120, 180 and 240 seconds, so at 300 all five still count.
    for (int video = 0; video < 5; ++video)
        EXPECT_EQ(Ask(catalog, "velmora-rewarded", "phone-a", video * 60), 200);
    EXPECT_EQ(Ask(catalog, "velmora-rewarded", "phone-a", 300), 429);
    EXPECT_EQ(Json::parse(last.body)["error"],
              "No fill: this device has had 5 rewarded videos in the last hour");
    EXPECT_EQ(Ask(catalog, "velmora-rewarded", "phone-b", 300), 200) << "another device has its own";
    EXPECT_EQ(Ask(catalog, "velmora-rewarded/image", "phone-a", 300), 200) << "a picture is no fill";
    // The video of second 0 is 3599 seconds old and still counts; at 3600 it no longer does. The
    // fill at 3600 also shows that refused requests aren't counted, or those at 300 and 3599 would
    // have used up the place.
    EXPECT_EQ(Ask(catalog, "velmora-rewarded", "phone-a", 3599), 429);
    EXPECT_EQ(Ask(catalog, "velmora-rewarded", "phone-a", 3600), 200) << "the first is an hour old";
    // The hour now holds 60, 120, 180, 240 and 3600, which is five again.
    EXPECT_EQ(Ask(catalog, "velmora-rewarded", "phone-a", 3601), 429);
}

TEST_F(AdvertFillTest, AnInterstitialIsNotFilledWithinThreeMinutesOfTheLast) {
    AdvertCatalog catalog(dir.string());
    EXPECT_EQ(Ask(catalog, "velmora-interstitial", "phone-a", 0), 200);
    EXPECT_EQ(Ask(catalog, "velmora-interstitial", "phone-a", 179), 429);
    EXPECT_EQ(Json::parse(last.body)["error"],
              "No fill: this device had an interstitial less than 180 seconds ago");
    EXPECT_EQ(Ask(catalog, "velmora-rewarded", "phone-a", 179), 200) << "the kinds are counted apart";
    EXPECT_EQ(Ask(catalog, "velmora-interstitial", "", 179), 200) << "a request naming no device";
    EXPECT_EQ(Ask(catalog, "velmora-interstitial", "", 180), 429) << "those share one allowance";
    // The gap runs from the fill at 0, not from the refusal at 179, and exactly 180 seconds is
    // enough.
    EXPECT_EQ(Ask(catalog, "velmora-interstitial", "phone-a", 180), 200);
}

// A refusal says when the device is filled again: the whole seconds until its oldest video of the hour
// is an hour old, or until the interstitial gap has passed; asking then is filled.
TEST_F(AdvertFillTest, ARefusalSaysWhenTheNextFillComes) {
    AdvertCatalog catalog(dir.string(), AdvertFill{2, 180});
    EXPECT_EQ(Ask(catalog, "velmora-rewarded", "phone-a", 100), 200);
    EXPECT_EQ(Ask(catalog, "velmora-rewarded", "phone-a", 200), 200);
    struct Case {
        const char* unit;
        double at;
        long long retryAfter;
    };
    EXPECT_EQ(Ask(catalog, "velmora-interstitial", "phone-a", 1000), 200);
    // Videos at 100 and 200 with two allowed free a place at 3700: asked at 300 that is 3400
    // seconds away, and at 3699.5 the half second left is rounded up to 1. The interstitial of
    // 1000 is due at 1180, so at 1100.25 the 79.75 seconds left become 80. Rounding down would
    // send a device back too early.
    for (const Case& c :
         {Case{"velmora-rewarded", 300, 3400}, Case{"velmora-rewarded", 3699.5, 1},
          Case{"velmora-interstitial", 1000, 180}, Case{"velmora-interstitial", 1100.25, 80}}) {
        SCOPED_TRACE(std::string(c.unit) + " at " + std::to_string(c.at));
        ASSERT_EQ(Ask(catalog, c.unit, "phone-a", c.at), 429);
        EXPECT_EQ(Json::parse(last.body)["retryAfter"], c.retryAfter);
    }
    EXPECT_EQ(Ask(catalog, "velmora-rewarded", "phone-a", 3700), 200) << "asked again when it said";
    EXPECT_EQ(Ask(catalog, "velmora-interstitial", "phone-a", 1180), 200);
}

TEST_F(AdvertFillTest, TheOperatorsFillAndZeroForNoLimit) {
    AdvertCatalog two(dir.string(), AdvertFill{2, 10});
    EXPECT_EQ(Ask(two, "velmora-rewarded", "d", 0), 200);
    EXPECT_EQ(Ask(two, "velmora-rewarded", "d", 1), 200);
    EXPECT_EQ(Ask(two, "velmora-rewarded", "d", 2), 429);
    EXPECT_EQ(Ask(two, "velmora-interstitial", "d", 0), 200);
    EXPECT_EQ(Ask(two, "velmora-interstitial", "d", 10), 200);

    // With the default limits the sixth video and the second interstitial of this loop would be
    // refused, as they come one second apart.
    AdvertCatalog open(dir.string(), AdvertFill{0, 0});
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Ask(open, "velmora-rewarded", "d", i), 200);
        EXPECT_EQ(Ask(open, "velmora-interstitial", "d", i), 200);
    }
}

}  // namespace
}  // namespace Morvane::server
