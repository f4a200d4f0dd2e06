// The `settings` panel: a switch row each for sound, effects, voice, vibration and contrast, the two
// web pages, logout.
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
    // The row hangs from the top edge, so the distance y is negated to go down. Callers step y by
    // 74 for a height of 64, which leaves 10 between rows.
    GameObject* row = Box(box, kind + "Row", {0.5f, 1}, {0, -y}, {620, 64});
    Shape(row, kTable, 20);
    GameObject* icon = Box(row, "Icon", {0, 0.5f}, {14, 0}, {54, 54});
    Shape(icon, kPanelRaised, 27);
    TextOn(icon, glyph, 30, kGold);
    // Written through the reference into the caller's field, so Settings can show and hide the
    // slash later. The bar is 64 long, centred on the 54 wide icon, and the turn below makes it a
    // diagonal.
    offMarker = Box(icon, kind + "Off", {0.5f, 0.5f}, {0, 0}, {64, 8});
    offMarker->rect.localRotation = -45;
    Shape(offMarker, {236, 72, 86, 255}, 4);
    // The text starts empty; Settings::Start sets it from the stored setting.
    label = TextOn(Box(row, "State", {0, 0.5f}, {90, 0}, {260, 50}), "", 28, kText, true,
                   engine::TextAnchor::MiddleLeft);
    label->bestFit = true;
    // Each control keeps its own copy of `set`, since the parameter is gone once the row is built.
    // The names, such as Sound1 and Sound0, begin with the row's kind, the form
    // PressedControlStartsWith tests for.
    ActionButton(row, kind + "1", "ON", {1, 0.5f}, {-134, 0}, {110, 52}, kGood, [set] { set(1); });
    ActionButton(row, kind + "0", "OFF", {1, 0.5f}, {-14, 0}, {110, 52}, kFaint, [set] { set(0); });
}

}  // namespace

// Adds the Settings component first, then lets each row fill in its marker and label fields. They
// have to be filled before Settings::Start runs, because it brings them in line with the stored
// settings.
void BuildSettingsPanel(HomeScreen& home, GameObject* canvas) {
    dialog::Dialog d = dialog::Build(canvas, "settings", "SETTINGS", {700, 660});
    auto* settings = d.panel->AddComponent<Settings>();
    // The callbacks here hold the bare `settings` pointer, so the component must live as long as
    // the controls that call it.
    d.close->onClick.AddListener([settings] { settings->Close(); });

    const float top = dialog::kTitleHeight + 12;
    SwitchRow(d.box, "Sound", "\u266A", top, settings->soundOff, settings->soundText,
              [settings](int s) { settings->Sound(s); });
    SwitchRow(d.box, "Effects", "\u2605", top + 74, settings->effectsOff, settings->effectsText,
              [settings](int s) { settings->Effects(s); });
    SwitchRow(d.box, "Voice", "\u2660", top + 148, settings->voiceOff, settings->voiceText,
              [settings](int s) { settings->Voice(s); });
    SwitchRow(d.box, "Vibrate", "\u2261", top + 222, settings->vibrateOff, settings->vibrateText,
              [settings](int s) { settings->Vibrate(s); });
    SwitchRow(d.box, "Contrast", "\u25D0", top + 296, settings->contrastOff, settings->contrastText,
              [settings](int s) { settings->HighContrast(s); });
    ActionButton(d.box, "PrivacyPolicy", "PRIVACY POLICY", {0.5f, 1}, {-160, -(top + 380)}, {300, 56},
                 kPanelRaised, [settings] { settings->PrivacyPolicy(); });
    ActionButton(d.box, "VideoTutorial", "VIDEO TUTORIAL", {0.5f, 1}, {160, -(top + 380)}, {300, 56},
                 kPanelRaised, [settings] { settings->VideoTutorial(); });
    settings->logoutBtn =
        ActionButton(d.box, "Logout", "LOG OUT", {0.5f, 0}, {0, 24}, {300, 64}, kAction, [settings] {
            // Only opens the question; the logout itself hangs on the second dialog's button.
            settings->AskLogout();
        })->gameObject();

    // Asked before the logout, over the settings.
    dialog::Dialog ask = dialog::Build(d.panel, "logoutConfirm", "LOG OUT", {600, 340});
    dialog::Line(ask.box, "Message", "Log out now? Your coins and progress stay on this device.",
                 dialog::kTitleHeight + 24, 100, 26, kText);
    ActionButton(ask.box, "Logout", "LOG OUT", {0.5f, 0}, {-140, 30}, {240, 68}, kAction,
                 [settings] { settings->Logout(); });
    // A copy of the pointer for the callback, which outlives the local `ask`.
    GameObject* askPanel = ask.panel;
    ActionButton(ask.box, "Cancel", "CANCEL", {0.5f, 0}, {140, 30}, {240, 68}, kFaint,
                 [askPanel] { askPanel->SetActive(false); });
    // Settings hides this at each showing, so a question left open does not come back with the
    // panel.
    settings->logoutConfirm = ask.panel;
    home.settings = d.panel;
}

}  // namespace Morvane
