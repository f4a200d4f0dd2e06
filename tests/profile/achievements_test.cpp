/*
 * Pins down the JSON text in which achievements are stored. The fixture tests launch the app and
 * look at the string committed under "achievements", both as first written and after a save. The
 * plain tests call AchievementsToJson and AchievementsFromJson directly, covering number formats
 * and damaged input.
 */
#include "profile/achievements.h"

#include "profile/profile_fixture.h"

namespace Morvane::testing {
namespace {

class AchievementsTest : public ProfileTest {};

TEST_F(AchievementsTest, InitialRecordsAreStoredInTheirExactForm) {
    auto& app = Launch();
    // Compared as text, not as parsed values, so key order, spacing and number format all count:
    // limit and fillAmount carry a decimal point, winAmount does not.
    EXPECT_EQ(
        std::get<std::string>(app.Committed().at("achievements")),
        R"([{"id":"achievement1","name":"Facebook Login","description":"Get 1000 coins on first Facebook login",)"
        R"("limit":1.0,"fillAmount":0.0,"status":false,"winAmount":1000},)"
        R"({"id":"achievement2","name":"Complete 5 days bonus","description":"Get 5000 coins by completing 5 days bonus",)"
        R"("limit":1.0,"fillAmount":0.0,"status":false,"winAmount":5000},)"
        R"({"id":"achievement3","name":"Win first 10 games","description":"Get 5000 coins by winning first 10 games",)"
        R"("limit":10.0,"fillAmount":0.0,"status":false,"winAmount":5000},)"
        R"({"id":"achievement4","name":"Win first 20 games","description":"Get 10,000 coins by winning first 20 games",)"
        R"("limit":20.0,"fillAmount":0.0,"status":false,"winAmount":10000},)"
        R"({"id":"achievement5","name":"Win first 30 games","description":"Get 20,000 coins by winning first 30 games",)"
        R"("limit":30.0,"fillAmount":0.0,"status":false,"winAmount":20000}])");
}

TEST_F(AchievementsTest, SavingStoresTheWholeListAtOnce) {
    auto& app = Launch();
    // Edits the records in memory; SaveAchievements then has to bring both changes, and all five
    // records, into the committed string.
    app.Profile().achievements[1].fillAmount = 1;
    app.Profile().achievements[1].status = true;
    app.Profile().SaveAchievements();
    std::vector<Achievements> stored;
    ASSERT_TRUE(AchievementsFromJson(std::get<std::string>(app.Committed().at("achievements")), stored));
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[1].fillAmount, 1.0f);
    EXPECT_TRUE(stored[1].status);
}

TEST(AchievementsJson, FloatsAlwaysCarryADecimalPoint) {
    const std::pair<float, const char*> table[] = {
        {0, "0.0"}, {7, "7.0"}, {0.5f, "0.5"}, {0.1f, "0.1"}, {30, "30.0"}};
    for (auto [value, text] : table) {
        // Only fillAmount varies. 0.1f has to come out as "0.1" and not with the extra digits of
        // its binary value.
        std::string json = AchievementsToJson({{"a", "n", "d", 30, value, false, 1}});
        EXPECT_EQ(json, std::string(R"([{"id":"a","name":"n","description":"d","limit":30.0,"fillAmount":)") +
                            text + R"(,"status":false,"winAmount":1}])");
        std::vector<Achievements> back;
        ASSERT_TRUE(AchievementsFromJson(json, back));
        // Exact equality: the short text must read back as the very same float.
        EXPECT_EQ(back.at(0).fillAmount, value);
    }
}

// The first record also leaves out name and description, so missing keys are accepted while a
// value of the wrong kind is not.
TEST(AchievementsJson, ReadsIntegersAsFloatsAndRejectsWrongKinds) {
    std::vector<Achievements> out;
    ASSERT_TRUE(
        AchievementsFromJson(R"([{"id":"x","limit":10,"fillAmount":3,"status":true,"winAmount":5}])", out));
    EXPECT_EQ(out.at(0).limit, 10.0f);
    EXPECT_EQ(out.at(0).fillAmount, 3.0f);

    // In order: no text, an unclosed list, a root that isn't a list, an element that isn't an
    // object, then one wrong kind each for limit, status, winAmount and id. A fraction is refused
    // for winAmount although limit takes whole numbers.
    const char* damaged[] = {"",
                             "[",
                             "{}",
                             "[true]",
                             R"([{"limit":"1"}])",
                             R"([{"status":1}])",
                             R"([{"winAmount":1.5}])",
                             R"([{"id":5}])"};
    for (const char* text : damaged) {
        EXPECT_FALSE(AchievementsFromJson(text, out)) << text;
        // The list still holds the record read above when the first damaged text comes in, so this
        // shows that a failed read empties it.
        EXPECT_TRUE(out.empty()) << text;
    }
}

}  // namespace
}  // namespace Morvane::testing
