/*
 * Runs the home screen from load to unload: Awake publishes the screen and its message panels,
 * Start fills the header from PlayerInfo, Update answers the back key, and OnDestroy withdraws the
 * pointers and the callback. The scene's builders must have filled its fields beforehand. Later
 * changes of coins and level reach the header through the callback left with PlayerInfo.
 */
#include "shell/home_screen.h"

#include <array>

#include "platform/core/engine.h"
#include "platform/net/http_exchange.h"
#include "platform/services/device.h"
#include "platform/services/share_sheet.h"
#include "profile/ads_manager.h"
#include "profile/app_config.h"
#include "profile/do_not_destroy.h"
#include "profile/fortune_wheel_manager.h"
#include "profile/player_info.h"
#include "rooms/server_code.h"
#include "shell/dialog_kit.h"

namespace Morvane {

HomeScreen* HomeScreen::Instance = nullptr;

void HomeScreen::Awake() {
    Instance = this;
    if (ServerCode::Instance) ServerCode::Instance->homePanels = this;
    InitializeMessageBox(m_loadingPanel, m_messageBox, m_message);
    // The callback holds a bare `this`, so OnDestroy has to clear it before the screen goes.
    PlayerInfo::homeScreenLabels = [this](const std::string& coins, const std::string& level) {
        if (playerCoins) playerCoins->SetText(coins);
        if (playerLevel) playerLevel->SetText(level);
    };
}

void HomeScreen::Start() {
    // Before the header shows the balance: a wheel spin cut short by the last run pays now.
    FortuneWheelManager::PayInterruptedSpin(gameObject()->engine());
    SetScreen();
    SetPlayerProfile();
    DoNotDestroy* holder = DoNotDestroy::Instance;
    // The flag sits on the holder, not on this screen, so coming back to the home scene in the
    // same run plays no second welcome.
    if (holder && !holder->gameStarted) {
        PlaySound(SoundEffect::Welcome);
        holder->gameStarted = true;
    }
    if (AdsManager::Instance) AdsManager::Instance->_ShowAds();
}

void HomeScreen::OnDestroy() {
    // Only the screen still registered clears these. If a new home screen has woken before this
    // one is destroyed, Instance and the callback are already the newcomer's and must stay.
    if (Instance == this) {
        Instance = nullptr;
        PlayerInfo::homeScreenLabels = nullptr;
    }
    if (ServerCode::Instance && ServerCode::Instance->homePanels == this)
        ServerCode::Instance->homePanels = nullptr;
}

void HomeScreen::ShowWaitingRoom() {
    if (createOrJoin) createOrJoin->SetActive(false);
    dialog::Show(playerWaiting);
}

void HomeScreen::HideWaitingRoom() {
    if (playerWaiting) playerWaiting->SetActive(false);
}

void HomeScreen::SetScreen() {
    if (!scaler) return;
    const auto& input = gameObject()->engine().input;
    if (input.screenWidth <= 0) return;
    // Height over width: 1024 x 768 gives 0.75 and weight 0.1, 2400 x 1080 gives 0.45 and weight
    // 0.9; 1920 x 1080 gives 0.5625, between the limits, and leaves the weight as it was.
    float r = float(input.screenHeight) / float(input.screenWidth);
    if (r >= 0.65f)
        scaler->matchWidthOrHeight = 0.1f;
    else if (r <= 0.5f)
        scaler->matchWidthOrHeight = 0.9f;
}

void HomeScreen::SetPlayerProfile() {
    PlayerInfo* profile = PlayerInfo::Instance;
    if (!profile) return;
    // Starting the login load doesn't end the method: the header is still filled, with an empty
    // name.
    if (profile->userName().empty())
        StartCoroutine(LoadAsyncScene("Login", m_loadingPanel, 0, nullptr, nullptr));
    if (playerLevel) playerLevel->SetText(PlayerInfo::LevelLabel(GetLevel()));
    if (playerName) playerName->SetText(profile->userName());
    if (playerCoins) playerCoins->SetText(std::to_string(profile->coins()));
    StartCoroutine(LoadImageFromPath(profile->userImage(), playerImage));
}

void HomeScreen::Update() {
    if (!gameObject()->engine().input.GetBackKeyDown()) return;
    using dialog::Shown;
    // One press does one thing at most. The loading panel and the waiting room swallow the key;
    // the message box closes before any other panel.
    if (Shown(m_loadingPanel)) return;
    if (Shown(m_messageBox)) {
        m_messageBox->SetActive(false);
        return;
    }
    if (Shown(playerWaiting)) return;
    const std::array<GameObject*, 11> order = {
        createOrJoin, playerProfile, playConfirmation, settings,   coinHistory, achievement,
        dailySpin,    dailyBonus,    howToPlay,        WatchVideo, rateUs};
    for (GameObject* panel : order)
        if (Shown(panel)) {
            panel->SetActive(false);
            return;
        }
    // Reached only when nothing above is showing, so the key opens the quit dialog and, pressed
    // again, closes it.
    if (quitGame) quitGame->SetActive(!quitGame->activeSelf());
}

void HomeScreen::MoreGame() {
    auto& engine = gameObject()->engine();
    auto* config = engine.GetService<AppConfig>();
    AppConfig defaults;
    const AppConfig& c = config ? *config : defaults;
    if (auto* device = engine.GetService<engine::Device>())
        device->OpenURL(c.storeUrl + "/store/apps/developer?id=" + engine::PercentEncode(c.developerName));
}

std::string HomeScreen::ShareText() {
    return "I want to play Velmora with you! Please install from : " + ShareURL() +
           " Play with your friends and family.";
}

void HomeScreen::Share() {
    auto* sheet = gameObject()->engine().GetService<engine::ShareSheet>();
    if (!sheet) return;
    if (sheet->Share("Share", "Share", ShareText()) == engine::ShareSheet::Result::Copied) ShowCopiedNotice();
}

void HomeScreen::ShowCopiedNotice() {
    if (!copiedNotice) return;
    copiedNotice->SetActive(true);
    // Drops the hide still pending from an earlier share: shares at 0 and 1.5 seconds keep the
    // notice up until 3.5, not 2.
    CancelInvoke("HideNotice");
    GameObject* notice = copiedNotice;
    Invoke(
        "HideNotice", [notice] { notice->SetActive(false); }, kNoticeSeconds);
}

}  // namespace Morvane
