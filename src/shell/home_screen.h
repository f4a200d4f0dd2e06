#pragma once
// HomeScreen: the home scene's screen: the header (level, name, coins, picture), the thirteen panels
// and the back key that closes them in a fixed order, the display-shape fit, and the share and
// more-games actions.
#include "platform/ui/canvas.h"
#include "profile/game_manager.h"
#include "rooms/room_lobby.h"

namespace Morvane {

class HomeScreen : public GameManager, public HomePanels {
public:
    // The live home screen; none while the home scene is not loaded.
    static HomeScreen* Instance;

    // ---- Header ----
    Text* playerLevel = nullptr;
    Text* playerName = nullptr;
    Image* playerImage = nullptr;
    Text* playerCoins = nullptr;

    GameObject* loader = nullptr;
    GameObject* m_loadingPanel = nullptr;
    GameObject* m_messageBox = nullptr;
    Text* m_message = nullptr;

    // ---- The panels, in the order the back key looks at them (after the waiting room) ----
    GameObject* playerWaiting = nullptr;
    GameObject* createOrJoin = nullptr;
    GameObject* playerProfile = nullptr;
    GameObject* playConfirmation = nullptr;
    GameObject* settings = nullptr;
    GameObject* coinHistory = nullptr;
    GameObject* achievement = nullptr;
    GameObject* dailySpin = nullptr;
    GameObject* dailyBonus = nullptr;
    GameObject* howToPlay = nullptr;
    GameObject* WatchVideo = nullptr;
    GameObject* rateUs = nullptr;
    GameObject* quitGame = nullptr;

    // The layout scaler that SetScreen adapts to the display's shape.
    engine::CanvasScaler* scaler = nullptr;
    // The short "Copied to the clipboard" notice of a share on a desktop.
    GameObject* copiedNotice = nullptr;
    static constexpr double kNoticeSeconds = 2.0;

    // Scaler weight by display shape: wide displays match the height, squarish ones the width.
    void SetScreen();
    // The header from the profile; a profile without a name goes to the login scene.
    void SetPlayerProfile();
    void MoreGame();
    void Share();
    // Says for a moment that a share went to the clipboard.
    void ShowCopiedNotice();
    // The room's panels, as a room connection opens and as the room refuses this player.
    void ShowWaitingRoom() override;
    void HideWaitingRoom() override;
    // The share text of the home screen: the invitation, the store link, the closing line.
    std::string ShareText();

protected:
    // Created: becomes the instance, registers its loading panel and message box with the holder,
    // and keeps the header's coins and level in step with the balance.
    void Awake() override;
    // Fits the layout, fills the header, and plays the welcome sound on the run's first home screen.
    void Start() override;
    // The back key, on the frame it goes down.
    void Update() override;
    void OnDestroy() override;
};

}  // namespace Morvane
