#pragma once
// Settings: the home screen's settings panel: the sound, effects, voice, vibration and contrast
// switches, the privacy policy and video tutorial pages, and logging out.
#include <functional>
#include <string>

#include "profile/game_manager.h"

namespace Morvane {

class PlayerInfo;

class Settings : public GameManager {
public:
    GameObject* soundOff = nullptr;    // shown while sound is off
    GameObject* vibrateOff = nullptr;  // shown while vibration is off
    Text* soundText = nullptr;
    Text* vibrateText = nullptr;
    GameObject* logoutBtn = nullptr;
    // The effects and the card calls apart from each other (sound switches both), and the
    // high-contrast look of cards and hands.
    GameObject* effectsOff = nullptr;
    GameObject* voiceOff = nullptr;
    GameObject* contrastOff = nullptr;
    Text* effectsText = nullptr;
    Text* voiceText = nullptr;
    Text* contrastText = nullptr;
    // "Log out?" over the panel: the logout runs only from its own LOG OUT.
    GameObject* logoutConfirm = nullptr;

    // `status` 0 switches off, anything else on; a press of the switch itself gives a short vibration.
    void Sound(int status);
    void Vibrate(int status);
    void Effects(int status);
    void Voice(int status);
    // Stronger outlines and colour-blind suit colours from the next screen on, kept in settings.json.
    void HighContrast(int status);
    // The logout control: asks first.
    void AskLogout();
    void PrivacyPolicy();
    void VideoTutorial();
    // Signs out of the account's client, forgets the name and picture, and goes to the login scene;
    // coins, statistics and settings stay.
    void Logout();
    // The close button's extra step.
    void Close();

protected:
    // The first time the panel is shown: the labels and markers follow the stored settings.
    void Start() override;
    // Each showing starts without the logout question.
    void OnEnable() override;

private:
    // Whether the control the player pressed last has a name beginning with `prefix`.
    bool PressedControlStartsWith(const std::string& prefix);
    // One switch: the setting, its marker and its label "<name> On"/"<name> Off".
    void Switch(int status, const std::string& name, const std::function<void(int32_t)>& store,
                GameObject* offMarker, Text* label, const std::string& shownName = "");
};

}  // namespace Morvane
