#pragma once
// ResultDialog: the results panel at the end of a game. When first shown it lays out the player's six
// hands, lists every player with their claims, pays what this player won, counts the win, advances
// the game achievements and plays the end-of-game feedback. Its one control is the home button.
#include <array>
#include <functional>

#include "cards/cards.h"
#include "game/spare_copies.h"
#include "profile/game_manager.h"
#include "rooms/game_context.h"

namespace Morvane {

class GameScreen;

class ResultDialog : public GameManager {
public:
    GameScreen* gameScreen = nullptr;              // handed by the scene's builder
    GameContext context = GameContext::Current();  // the same
    // The six hand panels, each with "Card1".."Card3" (and "/Text"), "WinAmount" and "ClaimDone/Cancel".
    GameObject* trailOrSet = nullptr;
    GameObject* pureSequence = nullptr;
    GameObject* sequence = nullptr;
    GameObject* color = nullptr;
    GameObject* pair = nullptr;
    GameObject* highCard = nullptr;
    GameObject* usersContent = nullptr;
    // One player row: "Background/ProfileImage", "PlayerName" and "Claims/Text".
    GameObject* userPrefab = nullptr;
    Text* txtWinAmount = nullptr;
    Text* txtTotalAmount = nullptr;
    // Whether a room's draw was fair; hidden until the room reveals its deck.
    Text* txtDrawCheck = nullptr;
    // The prizes less the stake this game took: "NET +4000", "NET -3000".
    Text* txtNet = nullptr;
    // Shown when the balance now gives another level than the game's: the level and the next stake.
    Text* txtLevelChange = nullptr;
    GameObject* winParticle = nullptr;
    // Each hand panel's "Card1".."Card3" pictures and their "/Text" rank labels, by kind (wired by the
    // builder, so the dialog sets them without a search).
    std::array<std::array<Image*, 3>, kTargetCount> cardImages{};
    std::array<std::array<Text*, 3>, kTargetCount> cardLabels{};

    // Bound to the home button: leaves the game and goes home.
    void Home();
    // Makes `count` rows from the template with the scene, kept hidden beside it, so that the rows of
    // the results are shown instead of made (the dialog's builder asks for them).
    void MakeSpareRows(int count);

    // The panel of each kind, by kind.
    static const std::array<GameObject * ResultDialog::*, kTargetCount> kPanels;
    GameObject* PanelOf(Targets kind) const;
    // True once the start has paid out (the rows may still be appearing).
    bool paid() const { return paid_; }

    void SetClaimData();
    Task GenerateUsers();
    void ShowClaims();
    void CheckForAchievement();
    // After the payout: the net line, and the level change with the stake the next game charges.
    void ShowNet(int32_t win);
    static std::string NetText(int32_t net);
    static std::string LevelChangeText(int32_t from, int32_t to, int32_t nextStake);

protected:
    void Start() override;  // the dialog start: runs once, when the panel is first shown

private:
    bool paid_ = false;
    SpareCopies spareRows_;
};

}  // namespace Morvane
