#pragma once
// GameScreen: the screen of the "Game" scene, from the stake to the results panel: laying out the
// target panels and prizes, the player rows, the draw order and the draw timer, showing each drawn
// card, marking, claims, the claim popup, the bots of a single-player game, and the back key.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "cards/cards.h"
#include "game/spare_copies.h"
#include "platform/core/game_object.h"
#include "platform/core/rect_transform.h"
#include "platform/core/ref.h"
#include "platform/ui/sprite.h"
#include "rooms/game_context.h"
#include "rooms/game_targets.h"
#include "rooms/room_game.h"
#include "table/round.h"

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

    // The profile, the table state and the adverts the game works with, handed by the scene's builder.
    GameContext context = GameContext::Current();

    // ---- Fields (scene objects are set by the scene builder) ----
    // Drawn so far, in draw order, and marked by the player, in marking order, each once. Only the
    // screen changes them, and hands each draw and mark to the round, which keeps them as sets.
    std::vector<std::string> outedCards;
    std::vector<std::string> selectedCards;
    std::deque<std::string> finalCardList;   // single-player draw order still to come
    std::vector<std::string> botPlayers;     // names handed out to bots in this game
    std::vector<GameUser*> gameUsers;        // player rows, in joinedPlayer order
    GameObject* cardBoard = nullptr;         // 52 cells named by card code
    GameObject* claimBoard = nullptr;        // the six target panels, named by kind
    std::array<GameObject*, 5> positions{};  // ball slots side by side under one parent: 0 newest, 4 oldest
    std::vector<Text*> sideNumbers;          // the number board, labels named by card code, in deck order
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
    double startTime = 0;                // scaled engine time at the screen start; game times count from here
    Text* walletStake = nullptr;         // "LEVEL n · STAKE s"
    Text* walletBalance = nullptr;       // the balance after the stake
    GameObject* reconnecting = nullptr;  // the notice shown while a lost room connection comes back
    Text* drawCheck = nullptr;           // the results panel's line on the room's draw

    // The game's rules: the screen shows what the round decides and hands it the player's intents. A
    // single-player game runs it here; a party game mirrors the room's round from the relayed messages.
    const Round& round() const { return round_; }
    // For a driver that rigs or replays the deal (the tests).
    Round& round() { return round_; }
    // The local player's seat in the round, or -1 (a room game that never listed this player).
    int localSeat() const { return localSeat_; }
    // What the round pays this player, weighed against the stake this game took.
    Round::Payout Payout() const { return round_.PayoutOf(localSeat_, stakeTaken); }
    // The results are shown: the round takes no more claims.
    void FinishRound();

    // Claims still open; setting it also writes "CLAIM " and two digits into `claims`.
    int claimCounter() const { return _claimCounter; }
    void claimCounter(int value);

    // ---- Creation, start and set-up (game_screen.cpp) ----
    // Fits the scaler's width/height weight to the display's shape.
    void SetScreenRes();
    // Deals the local player's hands in a game against the bots (and starts the bots), or finds them
    // in the room's list; shows them and fixes the draw order.
    void SetAllTargets();
    // Shows a player's six hands on the target panels with their prizes.
    void SetTargetData(const PlayerData& pData);
    // Shows one kind's hand and prize on its panel.
    void SetTarget(const std::vector<std::string>& cards, Targets target, int32_t winAmount);
    // Fixes the single-player draw order: shuffled, or the player's own cards first in a first game.
    void WinAlgorithm(const PlayerData& data);
    // Shows a row for each seat of the round, one a frame.
    Task GenerateUsers();
    // Makes `count` player rows from the template before the game, kept out of sight with it, so that
    // the rows of a game are shown instead of made (the scene builder asks for them).
    void MakeSpareRows(int count);
    // Party only: tells the player when the room server (or, with none, the internet) is out of reach.
    void CheckNetwork();

    // ---- Lookups shared by the claim paths (game_screen.cpp) ----
    // The panel and the closed flag of each kind, by kind.
    static const std::array<Target * GameScreen::*, kTargetCount> kTargetPanels;
    static const std::array<bool GameScreen::*, kTargetCount> kClaimFlags;
    // The target panel of a kind.
    Target* TargetOf(Targets kind) const;
    // outedCards and selectedCards as the round holds them, for asking about cards without comparing
    // texts.
    const CardSet& drawnCards() const { return round_.drawn(); }
    const CardSet& markedCards() const;
    // Whether a kind is closed, for reading and setting.
    bool& ClaimFlag(Targets kind);
    // The first row of this player, or null.
    GameUser* UserRow(const std::string& playerId) const;
    // The local player's record in joinedPlayer, or null.
    PlayerData* LocalPlayer() const;

    // ---- The draw (game_screen_draw.cpp) ----
    // The draw timer: after 2 s one card every StaticData::ballTime seconds, then the end of the game.
    Task GenerateNumberBall(int numbers);
    // Shows one drawn card (the draw timer, or a room's "Card" message).
    void GenerateCard(const std::string& card) override;
    // Moves every shown ball one slot on, to make room for the newest; the row's balls move together.
    void MoveCardPosition();
    // Makes `count` balls from the template before the game, kept out of sight with it, so that the
    // draw shows them instead of making new ones (the scene builder asks for them).
    void MakeSpareBalls(int count);
    // Colours a drawn card on the number board.
    void SetNumberBoard(const std::string& card);
    // Places (show) or hides the first-game pointer; acts only in a first game.
    void SetHand(engine::Vec2 pos, bool show);
    // The end-of-game sequence: stops the draw timer, waits, shows the results panel.
    Task ShowWinGame(float wait);

    // ---- Marking and claims (game_screen_claims.cpp) ----
    // Bound to every board cell; marks or unmarks the cell just pressed.
    void SelectCard();
    // Hints every complete hand of a kind still open.
    void CheckClaimForAnimation();
    // Bound to every target panel with its own Target: claims its hand once all three are marked.
    void Claim(Target* target);
    // Closes a kind's panel for everyone: done mark, no loader, button and animation off, panel
    // back on its row.
    void ClosePanel(Target* panel);
    // Closes a kind for the claimer (the local player, a room member as the room relays it).
    void CompleteClaim(Targets targetName, const std::string& playerId) override;
    // The same for any claimer; the bots' claims come without the vibration.
    enum class ClaimFeel { Vibrate, Quiet };
    void CompleteClaim(Targets targetName, const std::string& playerId, ClaimFeel feel);
    // A room member left: its row says so and keeps its claims; the hands read of them are forgotten.
    void PlayerLeft(const std::string& playerId) override;
    // Counts a closed kind down, ends the game after the sixth, and plays the claimer's sound.
    void ShowClaimUser(const std::string& playerId);
    // Ends the game once all six kinds are closed.
    void IsAllClaimDone();
    // Shows the claim popup with a player's row picture and name.
    void SetClaimWinner(GameUser* user, const std::string& claimName);
    // Hides the claim popup.
    void CloseClaimWinner();

    // ---- Bots (game_screen_bots.cpp) ----
    // Deals four bots into the round, one a frame, then shows the rows.
    Task SetBotPlayerData();
    // A bot name not yet taken in this game: from the profile's list, else "Player N".
    std::string BotName();
    // 3 s after each drawn card: the first bot (in joining order) with a complete hand of an open
    // kind closes it.
    void CheckBotPlayerClaim();

    // What this game took from the balance at its start, and the level its stake and prizes came from:
    // the results weigh the prizes against the one and announce a change of the other.
    int32_t stakeTaken = 0;
    int32_t startLevel = 1;

    // ---- Aids around the play (game_screen_aids.cpp): what the player sees and presses besides the rules
    // ---- The level the prizes and stake come from, the stake and the balance, in the wallet strip.
    void ShowWallet(int32_t level);
    // Each panel's count of marked cards, and its claim button lit once the hand is complete.
    void ShowMarkedCounts();
    // The same for the panels whose hand holds `card`, the only ones a mark of it changes.
    void ShowMarkedCounts(const std::string& card);
    // Names the player who closed the kind on its panel ("YOU" for the local player).
    void ShowClosedBy(Target* panel, const std::string& playerId);
    // A press the game turns down (a card not drawn yet, a hand not complete): a shake and a soft
    // sound, nothing else.
    void Refuse(GameObject* pressed);
    // Space marks the last drawn card, 1 to 6 claim the kinds in their order, as presses would.
    void HandleKeys();
    // The "Reconnecting…" notice of a room game.
    void ShowReconnecting(bool shown) override;
    // The results panel's line on whether the room's draw was fair.
    void ShowDrawCheck(const DrawCheck& check) override;
    // A party's results wait for the room's end after the last card: shown now.
    void RoomEnded() override;

protected:
    void Awake() override;   // screen creation: the message box and the table state's gameScreen
    void Start() override;   // screen start: hands, prizes, rows, draw order, the stake
    void Update() override;  // the back key and the bound keys
    void OnDestroy() override;

private:
    void ShowClaimPopup(engine::SpriteRef picture, const std::string& name, const std::string& claimName,
                        bool local);
    // A room game that never listed this player: the message box, then home.
    Task LeaveUnjoinedGame();
    // One panel's marked count and claim button.
    void ShowMarkedCount(Target* panel);
    // One ball's move to the next slot over the move's time: `parent` is the slot, `from` and `to` the
    // ends of its line in the slot's space.
    struct BallMove {
        engine::Ref<GameObject> ball;
        GameObject* parent = nullptr;
        engine::Vec2 from, to;
        // Puts the ball at `t` (0 to 1) along its line.
        void Place(float t) const;
    };
    // The moves of one draw, oldest ball first.
    struct RowMove {
        std::array<BallMove, 4> balls;
        size_t count = 0;
    };
    // Makes `obj` a child of `parent` at once, placed at `startingPos`, and returns its line to
    // `newPosition` (both world points; `parentFrame` is the slot's frame: the row stands still while a
    // ball crosses it, and the row's slots are placed from one climb to the root).
    BallMove MoveBall(GameObject* obj, engine::Vec2 startingPos, engine::Vec2 newPosition, GameObject* parent,
                      const GameObject::Frame& parentFrame);
    // Walks one draw's balls along their lines over `time` seconds, a step a frame, each until it is
    // moved on again.
    Task MoveBalls(RowMove move, float time);
    // A game draws 52 cards and the row shows five: balls that left the row are kept, out of sight
    // with the template, and shown again as new ones.
    GameObject* TakeBall();
    void ParkBall(GameObject* ball);
    SpareCopies spareBalls_;
    SpareCopies spareRows_;
    // Seconds since the screen started, the round's clock.
    double RoundTime() const;
    Round round_{Round::Options{}};
    int localSeat_ = -1;
    int _claimCounter = 0;
    engine::Coroutine drawTimer_;
    // After the 52nd card: the wait for the results (a party's waits for the room's end).
    engine::Coroutine endWait_;
};

}  // namespace Morvane
