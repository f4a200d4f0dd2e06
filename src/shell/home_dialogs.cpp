// The home scene's smaller panels: the rules pages (`howToPlay`) and the three confirmations
// (`WatchVideo`, `rateUs`, `quitGame`), each with its DialogManager.
#include <functional>
#include <vector>

#include "profile/dialog_manager.h"
#include "shell/dialog_kit.h"
#include "shell/home_panels.h"
#include "shell/home_screen.h"

namespace Morvane {

using namespace kit;

namespace {

struct Page {
    const char* title;
    const char* text;
};

// The order here is the page order. BuildHowToPlayPanel takes the number of pages from the array's
// size, so a new entry gets its page and its place in the counter without further edits, but its
// text has to suit a body of 660 by 214.
const Page kRules[] = {
    {"Your hands",
     "You hold six target hands of three cards: trail or set, pure sequence, sequence, colour, pair and high "
     "card. Each one has its prize, which grows with your level."},
    {"The draw",
     "Cards are drawn one at a time and called out. Tap each drawn card on your board of 52 cards to mark "
     "it; "
     "only drawn cards can be marked."},
    {"Claiming",
     "Once the three cards of a hand are marked, tap that hand to claim it. The first claim of each kind "
     "wins "
     "its prize and closes the kind for everybody, bots included. Be quick!"},
    {"The hands, part 1",
     "TRAIL OR SET: three cards of one rank (7 7 7).\n"
     "PURE SEQUENCE: three ranks in a row, all one suit (5 6 7 of hearts).\n"
     "SEQUENCE: three ranks in a row, of mixed suits. Q K A counts as a row."},
    {"The hands, part 2",
     "COLOR: three cards of one suit, not in a row.\n"
     "PAIR: two cards of one rank and a third of another.\n"
     "HIGH CARD: three different ranks, not in a row and not all one suit."},
    {"Keys",
     "SPACE marks the card drawn last.\n"
     "1 to 6 claim the hands, in the order of the board: 1 trail or set up to 6 high card.\n"
     "ESCAPE goes back: it closes a dialog, or asks before leaving the game."},
};

// A confirmation: a message and, beside "NO", the action's control, which calls `act` on the dialog's
// DialogManager.
GameObject* Confirmation(GameObject* canvas, const std::string& field, const std::string& title,
                         const std::string& message, const std::string& action, const std::string& actionText,
                         std::function<void(DialogManager&)> act) {
    dialog::Dialog d = dialog::Build(canvas, field, title, {640, 340});
    // Added to the dialog's own panel, so the manager pointer captured by the action button
    // belongs to the same dialog as the button.
    auto* manager = d.panel->AddComponent<DialogManager>();
    dialog::Line(d.box, "Message", message, dialog::kTitleHeight + 24, 120, 26, kText);
    GameObject* panel = d.panel;
    // NO only hides the panel; the dialog and its manager remain, ready to be shown again.
    ActionButton(d.box, "No", "NO", {0.5f, 0}, {-150, 32}, {240, 68}, kPanelRaised,
                 [panel] { panel->SetActive(false); });
    // The press runs act and nothing else, so whether the dialog closes is left to act. It is
    // moved into the handler because the parameter ends with this function while the button lives
    // on.
    ActionButton(d.box, action, actionText, {0.5f, 0}, {150, 32}, {240, 68}, kAction,
                 [manager, act = std::move(act)] { act(*manager); });
    return d.panel;
}

}  // namespace

void BuildHowToPlayPanel(HomeScreen& home, GameObject* canvas) {
    dialog::Dialog d = dialog::Build(canvas, "howToPlay", "HOW TO PLAY", {760, 480});
    std::vector<GameObject*> pages;
    for (size_t i = 0; i < std::size(kRules); ++i) {
        // Every page takes the same place in the box, so exactly one may be active at a time.
        // Object names count from 1 while the vector counts from 0: "Page1" is pages[0].
        GameObject* page =
            Box(d.box, "Page" + std::to_string(i + 1), {0.5f, 1}, {0, -dialog::kTitleHeight}, {760, 300});
        TextOn(Box(page, "Heading", {0.5f, 1}, {0, -20}, {680, 44}), kRules[i].title, 32, kGold);
        engine::Text* body =
            TextOn(Box(page, "Text", {0.5f, 1}, {0, -76}, {660, 214}), kRules[i].text, 24, kText, false);
        body->wrap = true;
        page->SetActive(i == 0);
        pages.push_back(page);
    }
    // This first text must keep the form that show writes later, or the counter would change its
    // look at the first press.
    engine::Text* counter = TextOn(Box(d.box, "PageNumber", {0.5f, 0}, {0, 40}, {200, 40}),
                                   "1 / " + std::to_string(std::size(kRules)), 24, kMuted);
    // The page shown is the one active: the panel holds no state of its own beside its objects.
    auto show = [pages, counter](int step) {
        const size_t n = pages.size();
        size_t turn = 0;
        while (turn < n && !pages[turn]->activeSelf()) ++turn;
        // Adding n before the conversion keeps a step back from going negative: with six pages, -1
        // on the first gives (0 + 5) % 6 = 5, the last, and +1 on the last gives (5 + 7) % 6 = 0.
        // If no page is active the search ends at n, which turn % n treats as the first page. A
        // step below -n would break this.
        turn = (turn % n + size_t(int(n) + step)) % n;
        for (size_t i = 0; i < n; ++i) pages[i]->SetActive(i == turn);
        counter->SetText(std::to_string(turn + 1) + " / " + std::to_string(n));
    };
    // Each button holds its own copy of show and its vector, yet both agree on the current page
    // because the copied pointers lead to the same objects.
    ActionButton(d.box, "PreviousPage", "\u25C0", {0, 0}, {30, 26}, {120, 64}, kPanelRaised,
                 [show] { show(-1); });
    ActionButton(d.box, "NextPage", "\u25B6", {1, 0}, {-30, 26}, {120, 64}, kAction, [show] { show(1); });
    home.howToPlay = d.panel;
}

void BuildConfirmationDialogs(HomeScreen& home, GameObject* canvas) {
    // The coin ways row opens this same panel through HomeScreen::WatchVideo, so the field has to
    // be set before its FREE VIDEO button can lead anywhere.
    home.WatchVideo =
        Confirmation(canvas, "WatchVideo", "FREE COINS", "Watch a short video and get free coins?",
                     "WatchVideo", "WATCH", [](DialogManager& m) { m.WatchVideo(); });
    home.rateUs =
        Confirmation(canvas, "rateUs", "RATE US", "Enjoying Velmora? Tell other players in the store.",
                     "RateUs", "RATE", [](DialogManager& m) { m.RateUs(); });
    // QuitYes takes exactly "Quit" as the request to end the app; another string would be loaded
    // as a scene name.
    home.quitGame = Confirmation(canvas, "quitGame", "QUIT", "Do you really want to leave Velmora?",
                                 "QuitYes", "QUIT", [](DialogManager& m) { m.QuitYes("Quit"); });
}

}  // namespace Morvane
