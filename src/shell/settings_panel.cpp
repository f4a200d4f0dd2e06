// The `settings` panel: a switch row each for sound and vibration, the two web pages, logout.
#include "shell/dialog_kit.h"
#include "shell/home_panels.h"
#include "shell/home_screen.h"
#include "shell/settings.h"

namespace Morvane {

using namespace kit;

namespace {

// A row: an icon with its "off" slash, the state label, and an ON and an OFF control passing 1 and 0.
void SwitchRow(GameObject* box, const std::string& kind, const char* glyph, float y, GameObject*& offMarker,
               engine::Text*& label, std::function<void(int)> set) {
    // `y` counts downwards from the top of the box, hence the minus sign.
    GameObject* row = Box(box, kind + "Row", {0.5f, 1}, {0, -y}, {620, 84});
    Shape(row, kTable, 20);
    GameObject* icon = Box(row, "Icon", {0, 0.5f}, {14, 0}, {60, 60});
    Shape(icon, kPanelRaised, 30);
    TextOn(icon, glyph, 34, kGold);
    // At 70 long across a 60 wide icon, the slash sticks out at both ends. The reference parameter
    // puts it into the caller's field, where Settings::Switch shows it for status 0.
    offMarker = Box(icon, kind + "Off", {0.5f, 0.5f}, {0, 0}, {70, 8});
    offMarker->rect.localRotation = -45;
    Shape(offMarker, {236, 72, 86, 255}, 4);
    // Empty until Settings::Start writes the stored state into it.
    label = TextOn(Box(row, "State", {0, 0.5f}, {90, 0}, {230, 50}), "", 28, kText, true,
                   engine::TextAnchor::MiddleLeft);
    // The control names must begin with `kind`: Settings looks for that prefix on the pressed
    // control before it vibrates. Positions 120 apart and widths of 110 leave a gap of 10 between
    // ON and OFF.
    ActionButton(row, kind + "1", "ON", {1, 0.5f}, {-134, 0}, {110, 56}, kGood, [set] { set(1); });
    ActionButton(row, kind + "0", "OFF", {1, 0.5f}, {-14, 0}, {110, 56}, kFaint, [set] { set(0); });
}

}  // namespace

void BuildSettingsPanel(HomeScreen& home, GameObject* canvas) {
    dialog::Dialog d = dialog::Build(canvas, "settings", "SETTINGS", {700, 520});
    // The handlers below keep plain pointers to this component, so it must live as long as their
    // controls do.
    auto* settings = d.panel->AddComponent<Settings>();
    d.close->onClick.AddListener([settings] { settings->Close(); });

    const float top = dialog::kTitleHeight + 20;
    // The kind has to match the name Settings::Sound passes to Switch, or a press would no longer
    // vibrate.
    SwitchRow(d.box, "Sound", "\u266A", top, settings->soundOff, settings->soundText,
              [settings](int s) { settings->Sound(s); });
    // Rows are 84 high, so a step of 100 leaves 16 between them.
    SwitchRow(d.box, "Vibrate", "\u2261", top + 100, settings->vibrateOff, settings->vibrateText,
              [settings](int s) { settings->Vibrate(s); });
    ActionButton(d.box, "PrivacyPolicy", "PRIVACY POLICY", {0.5f, 1}, {-160, -(top + 214)}, {300, 64},
                 kPanelRaised, [settings] { settings->PrivacyPolicy(); });
    ActionButton(d.box, "VideoTutorial", "VIDEO TUTORIAL", {0.5f, 1}, {160, -(top + 214)}, {300, 64},
                 kPanelRaised, [settings] { settings->VideoTutorial(); });
    settings->logoutBtn =
        ActionButton(d.box, "Logout", "LOG OUT", {0.5f, 0}, {0, 30}, {300, 68}, kAction, [settings] {
            settings->Logout();
        })->gameObject();
    home.settings = d.panel;
}

}  // namespace Morvane
