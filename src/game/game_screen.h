#pragma once
// GameScreen: the screen of the "Game" scene, from the stake to the results panel: laying out the
// target panels and prizes, the player rows, the draw order and the draw timer, showing each drawn
// card, marking, claims, the claim popup, the bots of a single-player game, and the back key.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cards/cards.h"
#include "platform/core/rect_transform.h"
#include "platform/ui/sprite.h"
#include "rooms/game_targets.h"
#include "rooms/room_game.h"

namespace Morvane {

class ClaimWinner;
class GameUser;
class Target;

// "CLAIM " and the count in two digits, as the claims counter and the results rows show it.
std::string ClaimsLabel(int count);

class GameScreen : public GameTargets, public RoomGame {
public:
    // The game screen registered with the table state, or null outside a game.
    static GameScreen* Current();

    // ---- Fields (scene objects are set by the scene builder) ----
    std::vector<std::string> outedCards;     // drawn so far, in draw order, each once
    std::vector<std::string> selectedCards;  // marked by the player, in marking order, each once
    std::vector<std::string> finalCardList;  // single-player draw order still to come
    std::vector<std::string> botPlayers;     // names handed out to bots in this game
    std::vector<GameUser*> gameUsers;        // player rows, in joinedPlayer order
    GameObject* cardBoard = nullptr;         // 52 cells named by card code
    GameObject* claimBoard = nullptr;        // the six target panels, named by kind
    std::array<GameObject*, 5> positions{};  // ball slots: 0 newest, 4 oldest
    std::vector<Text*> sideNumbers;          // the number board, labels named by card code
    GameObject* cardPrefab = nullptr;        // the ball template
    GameObject* hand = nullptr;              // first-game pointer
    ClaimWinner* claimWinner = nullptr;
    Text* claims = nullptr;  // claims-left counter
    GameObject* usersContent = nullptr;
    GameUser* userPrefab = nullptr;
    GameObject* m_loadingPanel = nullptr;
    GameObject* m_messageBox = nullptr;
    Text* m_message = nullptr;
    GameObject* waitingScreen = nullptr;
    GameObject* winGame = nullptr;
    GameObject* settings = nullptr;
    GameObject* quitGame = nullptr;
    Target* trailOrSet = nullptr;
    Target* pureSequence = nullptr;
    Target* sequence = nullptr;
    Target* color = nullptr;
    Target* pair = nullptr;
    Target* highCard = nullptr;
    bool isTrailOrSet = false;
    bool isPureSequence = false;
    bool isSequence = false;
    bool isColor = false;
    bool isPair = false;
    bool isHighCard = false;
    bool isFirstGame = false;
    bool isGameover = false;
    std::vector<std::string> cardList = Deck();
    double startTime = 0;           // scaled engine time at the screen start; game times count from here
    Text* walletStake = nullptr;    // "LEVEL n · STAKE s"
    Text* walletBalance = nullptr;  // the balance after the stake

    // Claims still open; setting it also writes "CLAIM " and two digits into `claims`.
    int claimCounter() const { return _claimCounter; }
    void claimCounter(int value);

    // ---- Set-up and draw ----
    // Shows one drawn card (the draw timer, or a room's "Card" message).
    void GenerateCard(const std::string& card) override;
    // The end-of-game sequence: stops the draw timer, waits, shows the results panel.
    Task ShowWinGame(float wait);
    // Places (show) or hides the first-game pointer; acts only in a first game.
    void SetHand(engine::Vec2 pos, bool show);
    void SetScreenRes();
    void SetAllTargets();
    void SetTargetData(const PlayerData& pData);
    void SetTarget(const std::vector<std::string>& cards, Targets target, int32_t winAmount);
    void WinAlgorithm(const PlayerData& data);
    Task GenerateNumberBall(int numbers);
    void MoveCardPosition();
    Task MoveBall(GameObject* obj, engine::Vec2 startingPos, engine::Vec2 newPosition, GameObject* parent,
                  float time);
    void SetNumberBoard(const std::string& card);
    Task GenerateUsers();
    // Party only: tells the player when the internet connection is gone.
    void CheckNetwork();

    // ---- Marking and claims ----
    // Bound to every board cell; acts on the cell just pressed.
    void SelectCard();
    // Bound to every target panel with its own Target.
    void Claim(Target* target);
    // Closes a kind for the claimer (the local player, a room member as the room relays it).
    void CompleteClaim(Targets targetName, const std::string& playerId) override;
    // The same for any claimer; the bots' claims come without the vibration.
    enum class ClaimFeel { Vibrate, Quiet };
    void CompleteClaim(Targets targetName, const std::string& playerId, ClaimFeel feel);
    void ShowClaimUser(const std::string& playerId);
    void SetClaimWinner(GameUser* user, const std::string& claimName);
    void CloseClaimWinner();
    void CheckClaimForAnimation();
    void IsAllClaimDone();

    // ---- Lookups shared by the claim paths ----
    // The panel and the closed flag of each kind, by kind.
    static const std::array<Target * GameScreen::*, kTargetCount> kTargetPanels;
    static const std::array<bool GameScreen::*, kTargetCount> kClaimFlags;
    Target* TargetOf(Targets kind) const;
    bool& ClaimFlag(Targets kind);
    // The first row of this player, or null.
    GameUser* UserRow(const std::string& playerId) const;
    // The local player's record in joinedPlayer, or null.
    PlayerData* LocalPlayer() const;
    // Closes a kind's panel for everyone: done mark, no loader, button and animation off, panel
    // back on its row.
    void ClosePanel(Target* panel);

    // ---- Aids around the play: what the player sees and presses besides the rules ----
    // The level the prizes and stake come from, the stake and the balance, in the wallet strip.
    void ShowWallet(int32_t level);
    // Each panel's count of marked cards, and its claim button lit once the hand is complete.
    void ShowMarkedCounts();
    // Names the player who closed the kind on its panel ("YOU" for the local player).
    void ShowClosedBy(Target* panel, const std::string& playerId);
    // A press the game turns down (a card not drawn yet, a hand not complete): a shake and a soft
    // sound, nothing else.
    void Refuse(GameObject* pressed);
    // Space marks the last drawn card, 1 to 6 claim the kinds in their order, as presses would.
    void HandleKeys();

protected:
    void Awake() override;   // screen creation
    void Start() override;   // screen start
    void Update() override;  // back key and bound keys
    void OnDestroy() override;

private:
    void ShowClaimPopup(engine::SpriteRef picture, const std::string& name, const std::string& claimName,
                        bool local);
    // A room game that never listed this player: the message box, then home.
    Task LeaveUnjoinedGame();
    int _claimCounter = 0;
    engine::Coroutine drawTimer_;

public:
    // ---- bots and results ----
    Task SetBotPlayerData();
    std::string BotName();
    void CheckBotPlayerClaim();
};

}  // namespace Morvane
