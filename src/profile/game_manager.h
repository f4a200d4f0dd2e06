#pragma once
// The base of nearly every screen and service: the services screens share (scene loads behind the
// loading panel, the internet probe, player pictures, the message box, sounds, the store link), the
// coin rules, the card vocabulary and leaving a game.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cards/cards.h"
#include "platform/audio/audio.h"
#include "platform/core/component.h"
#include "platform/net/web_client.h"
#include "platform/ui/color.h"
#include "platform/ui/image.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"
#include "profile/coin_history.h"

namespace Morvane {

using engine::GameObject;
using engine::Image;
using engine::Task;
using engine::Text;

// The effect sounds, by their index in the holder's `sounds` (PlaySound's argument).
enum SoundEffect : int {
    MarkCard = 0,     // the player marks a drawn card
    ResultsOpen = 1,  // the results dialog opens
    CoinsPaid = 2,    // coins are paid, and the local player's claim
    GameStart = 3,    // a game starts
    Welcome = 4,      // the run's first home screen
    OthersClaim = 5,  // another player's claim is shown
};

class GameManager : public engine::Component {
public:
    // The alphabet of room codes: no 0, no l, no I, no O.
    const std::string characters = "123456789abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";

    // ---- Screen services ----
    void LoadScene(const std::string& sceneName, GameObject* loading, float waitTime, Image* fillImage,
                   Text* fillPercent);
    Task LoadAsyncScene(std::string sceneName, GameObject* loading, float waitTime, Image* fillImage,
                        Text* fillPercent);
    Task CheckInternet(std::function<void(bool)> action);
    // The same check against `url`, a server the app plays on, in place of the public page.
    Task CheckReachable(std::string url, std::function<void(bool)> action, engine::WebOptions options = {});
    Task LoadImageFromPath(std::string path, Image* _userImage);
    // The same for a picture another device named (a room member, a row of a game): the first avatar
    // shows until the picture is read, and stays when it can't be. A file path is read only when it is
    // this player's own picture; any other names a file on the sender's device, not one of ours.
    Task LoadPeerImage(std::string path, Image* _userImage);
    engine::SpriteRef GetPlayerImage(int index);
    void InitializeMessageBox(GameObject* m_loadingPanel, GameObject* m_messageBox, Text* m_message);
    void ShowMessageBox(const std::string& msg);
    void PlaySound(int index);  // a SoundEffect
    std::string ShareURL();

    // ---- Coin rules: the level, the stake, the prizes and the payout; balances move on PlayerInfo ----
    // Records a ledger entry alone; a movement records its own entry (PlayerInfo::MoveCoins).
    void AddCoinHistory(Actions action, int32_t coins, TransactionType type);
    // 1 below a balance of 20000, else the balance divided by 10000.
    int32_t GetLevel();
    // True when the balance covers `bootAmount`; otherwise says so in the message box.
    bool CheckBalance(int32_t bootAmount);
    // The stake of a game at the current level: level × 3000.
    int32_t GameStake();
    // What closing a kind pays at the current level: level × 1000 plus the kind's premium.
    int32_t Prize(Targets kind);
    // Takes the stake of the game starting now, in the ledger as a Play or Party debit, and counts the
    // game, in one commit.
    void TakeStake(int32_t stake, PlayType playType);
    // Pays a game's winnings and counts a game that paid something as won, in one commit.
    void PayOut(int32_t win);

    // ---- Cards ----
    engine::SpriteRef CardImage(const std::string& card);
    std::string CardNumber(const std::string& card, bool getNumber);
    engine::Color32 NumberColor(const std::string& card);
    void PlayVoice(int number, const std::string& color);
    Task PlayVoiceWithColor(int number, std::string strcolor);

    // ---- Table state ----
    void DisconnectPlayer();
    // A room code of `length` characters drawn uniformly from `characters`; empty for 0 or less.
    std::string GenerateRoomId(int length);
};

}  // namespace Morvane
