// The lobby's panels: `createOrJoin` (the stake, a game against the bots, or a party room created or
// joined by code) and `playConfirmation` (a game against the bots in one step).
#include "platform/ui/input_field.h"
#include "profile/player_info.h"
#include "shell/create_or_join.h"
#include "shell/dialog_kit.h"
#include "shell/home_panels.h"
#include "shell/home_screen.h"

namespace Morvane {

using namespace kit;

namespace {

// Every showing of the lobby starts on its first view.
class FirstViewOnShow : public engine::Component {
public:
    // The two views, assigned by the panel's builder once the component exists; exactly one of
    // them is meant to be on screen.
    GameObject* first = nullptr;
    GameObject* second = nullptr;

protected:
    // Runs whenever the panel turns active, so a lobby closed on the party view opens again on the
    // choice view. The null checks cover an enable that comes before the builder has assigned the
    // views.
    void OnEnable() override {
        if (first) first->SetActive(true);
        if (second) second->SetActive(false);
    }
};

// "STAKE" over the stake and its coin, `y` below the dialog's top.
Text* StakeLabel(GameObject* box, float y) {
    GameObject* stake = Box(box, "Stake", {0.5f, 1}, {0, -y}, {360, 96});
    Shape(stake, kTable, 22);
    TextOn(Box(stake, "Caption", {0.5f, 1}, {0, -8}, {340, 26}), "STAKE", 20, kMuted);
    // The coin sits just left of the amount, whose width follows its digits.
    Shape(Box(stake, "Coin", {0.5f, 0}, {-84, 20}, {34, 34}), kGold, 17);
    // The caller keeps this label as the `bootValue` of its CreateOrJoin; the "0" stands only
    // until a stake is written to it.
    return TextOn(Box(stake, "bootValue", {0.5f, 0}, {20, 10}, {150, 50}), "0", 40, kGold, true,
                  engine::TextAnchor::MiddleLeft);
}

}  // namespace

void BuildCreateOrJoinPanel(HomeScreen& home, GameObject* canvas) {
    dialog::Dialog d = dialog::Build(canvas, "createOrJoin", "PLAY", {760, 500});
    auto* lobby = d.panel->AddComponent<CreateOrJoin>();
    lobby->bootValue = StakeLabel(d.box, dialog::kTitleHeight + 20);

    GameObject* choose = Box(d.box, "Choose", {0.5f, 0}, {0, 0}, {760, 290});
    GameObject* party = Box(d.box, "Party", {0.5f, 0}, {0, 0}, {760, 290});
    auto* views = d.panel->AddComponent<FirstViewOnShow>();
    views->first = choose;
    views->second = party;

    ActionButton(choose, "Play0", "PLAY VS BOTS", {0.5f, 0}, {0, 150}, {460, 84}, kAction,
                 [lobby] { lobby->Play(0); });
    engine::Text* hint = TextOn(Box(choose, "Hint", {0.5f, 0}, {0, 112}, {600, 30}),
                                "Four bots, six prizes, one stake", 20, kMuted, false);
    hint->wrap = false;
    ActionButton(choose, "Play1", "PARTY WITH FRIENDS", {0.5f, 0}, {0, 24}, {460, 72}, kPanelRaised,
                 [lobby, choose, party] {
                     if (!lobby->ChooseParty()) return;
                     // Past the coin checks the room is chosen here, not behind the loading panel.
                     if (HomeScreen::Instance && HomeScreen::Instance->m_loadingPanel)
                         HomeScreen::Instance->m_loadingPanel->SetActive(false);
                     choose->SetActive(false);
                     party->SetActive(true);
                 });

    ActionButton(party, "CreateParty", "CREATE A ROOM", {0.5f, 0}, {0, 190}, {460, 76}, kAction,
                 [lobby] { lobby->CreateParty(); });
    TextOn(Box(party, "Or", {0.5f, 0}, {0, 152}, {200, 30}), "or join one", 20, kMuted, false);
    GameObject* fieldObj = Box(party, "RoomCode", {0.5f, 0}, {-90, 76}, {320, 68});
    Shape(fieldObj, kTable, 16, true);
    auto* field = fieldObj->AddComponent<engine::InputField>();
    field->characterLimit = CreateOrJoin::kRoomCodeFieldLimit;
    // A pasted invitation leaves only its code in the field.
    field->onValueChanged = [field](const std::string& text) {
        if (text.find(CreateOrJoin::kInvitationCodeLead) != std::string::npos)
            field->SetText(CreateOrJoin::RoomCodeIn(text));
    };
    field->textComponent =
        TextOn(Fill(fieldObj, "Text", 14), "", 30, kText, true, engine::TextAnchor::MiddleLeft);
    field->placeholder = TextOn(Fill(fieldObj, "Placeholder", 14), "Room code", 28, kFaint, false,
                                engine::TextAnchor::MiddleLeft);
    ActionButton(party, "JoinParty", "JOIN", {0.5f, 0}, {170, 76}, {160, 68}, kGood,
                 [lobby, field] { lobby->JoinParty(field->text); });
    ActionButton(party, "Back", "BACK", {0, 0}, {24, 14}, {140, 44}, kFaint, [choose, party] {
        party->SetActive(false);
        choose->SetActive(true);
    });
    home.createOrJoin = d.panel;
}

// This panel has its own CreateOrJoin with its own `bootValue`, independent of the one in
// `createOrJoin`. With a single view it needs no FirstViewOnShow.
void BuildPlayConfirmationPanel(HomeScreen& home, GameObject* canvas) {
    dialog::Dialog d = dialog::Build(canvas, "playConfirmation", "QUICK GAME", {620, 400});
    auto* lobby = d.panel->AddComponent<CreateOrJoin>();
    // The line starts 18 below the title and is 40 high, so it ends at 58; the stake starts at 70.
    dialog::Line(d.box, "Message", "Play against four bots now?", dialog::kTitleHeight + 18, 40, 26, kText);
    lobby->bootValue = StakeLabel(d.box, dialog::kTitleHeight + 70);
    ActionButton(d.box, "Play0", "PLAY", {0.5f, 0}, {0, 30}, {320, 80}, kAction, [lobby] { lobby->Play(0); });
    home.playConfirmation = d.panel;
}

}  // namespace Morvane
