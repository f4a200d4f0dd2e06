/*
 * Fills the achievements dialog with rows copied from a hidden template and pays out a row when
 * its claim button is pressed. BuildAchievements makes the dialog, the scrolling list and the
 * template; enabling the panel then starts the coroutine that adds the rows one after another.
 * Each row's object name is its record's id, and that name is how a press finds its way back to
 * the profile. The coins, the ledger entry and the claimed mark then go to the store together.
 */
#include "profile/my_achievements.h"

#include <charconv>

#include "platform/core/engine.h"
#include "platform/services/device.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/scroll_rect.h"
#include "profile/ads_manager.h"
#include "profile/player_info.h"
#include "profile/scene_kit.h"

namespace Morvane {

using namespace kit;

std::string ProgressNumber(float value) {
    char buf[32];
    // to_chars writes no terminating zero, so the string is built from the range that ends at
    // `end`.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

Task MyAchievements::GenerateAchievements() {
    co_await Wait(0.2);
    // Read after the pause, so this is the profile current now, not the one at the time the panel
    // was shown.
    PlayerInfo* profile = PlayerInfo::Instance;
    if (!profile || !content || !rowTemplate) co_return;
    auto* device = gameObject()->engine().GetService<engine::Device>();
    const bool iPhone = device && device->Platform() == engine::PlatformKind::IPhone;
    // Copied: a claim while the rows come in must not move the list under the loop.
    const std::vector<Achievements> records = profile->achievements;
    for (const Achievements& record : records) {
        if (iPhone && record.id == "achievement1") continue;
        GameObject* row = gameObject()->engine().Instantiate(rowTemplate, content);
        // Claim looks the record up by this name, so it has to stay the record's id.
        row->SetName(record.id);
        row->SetActive(true);
        if (auto* label = row->Find("Description")->GetComponent<Text>()) label->SetText(record.description);
        if (auto* label = row->Find("Progress/OutOf")->GetComponent<Text>())
            label->SetText(ProgressNumber(record.fillAmount) + "/" + ProgressNumber(record.limit));
        // 3 of 10 fills 0.3 of the bar; a limit of 0 gives an empty bar instead of a division by
        // zero.
        if (auto* fill = row->Find("Progress/FillAmount")->GetComponent<Image>())
            fill->SetFill(record.limit != 0 ? record.fillAmount / record.limit : 0);
        GameObject* claimNow = row->Find("ClaimNow");
        GameObject* claimIdle = row->Find("ClaimIdle");
        // A record at 7 of 10 skips this block and keeps the template's look, "IN PROGRESS". At 10
        // of 10 it shows the claim button, or neither button once it has been claimed.
        if (record.fillAmount == record.limit) {
            if (record.status) {
                claimNow->SetActive(false);
                claimIdle->SetActive(false);
            } else if (record.fillAmount > 0) {
                claimNow->SetActive(true);
                claimIdle->SetActive(false);
            }
        }
        if (auto* button = claimNow->GetComponent<engine::Button>()) {
            button->onClick.RemoveAllListeners();
            button->onClick.AddListener([this, row] { Claim(row); });
        }
        co_await Wait(0.1);
    }
}

void MyAchievements::Claim(GameObject* row) {
    PlayerInfo* profile = PlayerInfo::Instance;
    if (!profile) return;
    {
        // The reward, its ledger entry and the record claimed are one commit.
        PlayerInfo::OneCommit claim(*profile);
        // MoveCoins opens a OneCommit of its own inside this one: the hold count goes from 1 to 2
        // and back to 1, so nothing is saved before this block ends.
        if (const Achievements* record = profile->FindAchievement(row->name()))
            GiveWinAmount(record->winAmount);
        CheckForAchievement(row->name());
    }
    row->Find("ClaimNow")->SetActive(false);
    row->Find("ClaimIdle")->SetActive(false);
    PlaySound(SoundEffect::CoinsPaid);
}

void MyAchievements::GiveWinAmount(int32_t winAmount) {
    if (PlayerInfo* profile = PlayerInfo::Instance)
        profile->MoveCoins(CoinAction::Add, winAmount, Actions::Achievement);
    if (AdsManager::Instance) AdsManager::Instance->ShowInterstitial();
}

void MyAchievements::CheckForAchievement(const std::string& id) {
    PlayerInfo* profile = PlayerInfo::Instance;
    Achievements* record = profile ? profile->FindAchievement(id) : nullptr;
    // A record already claimed is left as it is and costs no write.
    if (!record || record->status) return;
    record->status = true;
    profile->SaveAchievements();
}

void MyAchievements::OnDisable() {
    if (!content) return;
    // GenerateAchievements only appends, so rows left here would show up twice at the next
    // opening.
    for (const auto& row : content->children()) gameObject()->engine().Destroy(row.get());
}

namespace {

constexpr float kRowHeight = 96;

// The child names are the paths GenerateAchievements and Claim search for, so a rename has to be
// made there too.
GameObject* BuildRowTemplate(GameObject* parent, float width) {
    GameObject* row = Box(parent, "RowTemplate", {0.5f, 1}, {0, 0}, {width, kRowHeight});
    Shape(row, kPanelRaised, 14);
    // A trophy badge on the left.
    GameObject* badge = Box(row, "Badge", {0, 0.5f}, {18, 0}, {60, 60});
    Shape(badge, kGold, 30);
    Label(badge, "Star", "\u2605", 34, engine::Color32{120, 80, 10, 255});

    TextOn(Box(row, "Description", {0, 1}, {96, -12}, {width - 340, 40}), "", 26, kText, true,
           engine::TextAnchor::MiddleLeft)
        ->bestFit = true;
    GameObject* progress = Box(row, "Progress", {0, 0}, {96, 16}, {width - 340, 30});
    // The track is 120 narrower than "Progress", which leaves room for the 100 wide "OutOf" label
    // and a gap of 20.
    GameObject* track = Box(progress, "Track", {0, 0.5f}, {0, 0}, {width - 460, 18});
    Shape(track, kTable, 9);
    GameObject* fill = Box(progress, "FillAmount", {0, 0.5f}, {0, 0}, {width - 460, 18});
    auto* bar = Shape(fill, kGood, 9);
    bar->type = engine::Image::Type::Filled;
    bar->fillMethod = engine::Image::FillMethod::Horizontal;
    bar->fillAmount = 0;
    TextOn(Box(progress, "OutOf", {1, 0.5f}, {0, 0}, {100, 30}), "0/1", 24, kMuted, true,
           engine::TextAnchor::MiddleRight);

    const Vec2 buttonPos{-20, 0}, buttonSize{196, 60};
    engine::Button* claim =
        ActionButton(row, "ClaimNow", "CLAIM", {1, 0.5f}, buttonPos, buttonSize, kAction, [] {});
    // The template carries no action, because the listener needs the row it belongs to and is
    // added to each copy.
    claim->onClick.RemoveAllListeners();
    claim->gameObject()->SetActive(false);
    GameObject* idle = Box(row, "ClaimIdle", {1, 0.5f}, buttonPos, buttonSize);
    Shape(idle, kFaint, buttonSize.y / 2);
    Label(idle, "Text", "IN PROGRESS", 20, kMuted);
    row->SetActive(false);
    return row;
}

}  // namespace

dialog::PanelOf<MyAchievements> BuildAchievements(GameObject* canvas) {
    dialog::Dialog d = dialog::Build(canvas, "achievement", "ACHIEVEMENTS", {980, 620});
    auto* screen = d.panel->AddComponent<MyAchievements>();
    const float width = d.box->rect.sizeDelta.x - 48;

    // The list starts 16 below the title and is 36 shorter than the space there, so 20 stay free
    // at the bottom.
    GameObject* list = Box(d.box, "List", {0.5f, 1}, {0, -dialog::kTitleHeight - 16},
                           {width, d.box->rect.sizeDelta.y - dialog::kTitleHeight - 36});
    list->AddComponent<engine::RectMask>();
    Shape(list, engine::Color32{0, 0, 0, 0}, 0, true);
    GameObject* content = list->CreateChild("Content");
    // Stretched across the top edge with the pivot there too, so the content grows downwards as
    // rows are added.
    content->rect.anchorMin = {0, 1};
    content->rect.anchorMax = {1, 1};
    content->rect.pivot = {0.5f, 1};
    content->rect.sizeDelta = {0, 0};
    auto* layout = content->AddComponent<engine::VerticalLayoutGroup>();
    layout->spacing = 10;
    layout->fitContent = true;
    list->AddComponent<engine::ScrollRect>()->content = content;
    screen->content = content;
    // The template hangs under the box, not under `content`, because OnDisable destroys all
    // children of `content`.
    screen->rowTemplate = BuildRowTemplate(d.box, width);
    return {d.panel, screen};
}

}  // namespace Morvane
