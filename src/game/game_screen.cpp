// GameScreen: creation, start, laying out the hands and prizes, the draw order, the player rows,
// the back key and the lookups the claim paths share.
#include "game/game_screen.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "game/game_user.h"
#include "game/single_player_start.h"
#include "game/target.h"
#include "platform/core/engine.h"
#include "platform/core/wiring.h"
#include "platform/net/server_address.h"
#include "platform/ui/canvas.h"
#include "profile/player_info.h"
#include "rooms/server_code.h"
#include "rooms/shared_random.h"
#include "rooms/static_data.h"
#include "table/round.h"

namespace Morvane {

namespace {

bool Shown(const GameObject* obj) {
    return obj && obj->activeInHierarchy();
}

// Shown when a room game starts without this player in its list: there are no hands to play.
constexpr const char* kNotJoinedMessage = "Could not join this game, please try again";

}  // namespace

std::string ClaimsLabel(int count) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "CLAIM %02d", count);
    return buf;
}

void GameScreen::claimCounter(int value) {
    _claimCounter = value;
    if (claims) claims->text = ClaimsLabel(value);
}

// ---- Creation and start ----

GameScreen* GameScreen::Current() {
    ServerCode* server = ServerCode::Instance;
    return server ? dynamic_cast<GameScreen*>(server->gameScreen) : nullptr;
}

void GameScreen::Awake() {
    InitializeMessageBox(m_loadingPanel, m_messageBox, m_message);
    if (waitingScreen) waitingScreen->SetActive(true);
    if (context.table()) context.table()->gameScreen = this;
}

void GameScreen::Start() {
    startTime = gameObject()->engine().time;
    // The back key and the bound keys are the only per-frame work, and they come with frames of their own.
    SetUpdateIdle(true);
    PlayerInfo* profile = context.profile();
    ServerCode* server = context.table();
    if (!profile || !server) return;
    const bool party = profile->playType == PlayType::Party;

    SetScreenRes();
    const int32_t level = GetLevel();  // the level the prizes and the stake come from
    round_ = Round({StaticData::ballTime, level, party ? Round::Drive::Mirror : Round::Drive::Local});
    SetAllTargets();
    if (party && !LocalPlayer()) return;  // the game is being left; nothing to stake
    claimCounter(6);
    isFirstGame = profile->totalPlayed() == 0;
    if (!party) drawTimer_ = StartCoroutine(GenerateNumberBall(52));
    // A party remembers its stake was taken, so that a comeback after the app died doesn't take it twice.
    if (!party || !server->partyStakeTaken) {
        const int32_t before = profile->coins();
        TakeStake(server->bootAmount, profile->playType);
        stakeTaken = before - profile->coins();
        if (party) server->PartyStakeTaken();
    } else {
        stakeTaken = server->bootAmount;  // taken by the run that died
    }
    startLevel = level;
    ShowWallet(level);
    ShowMarkedCounts();
    PlaySound(SoundEffect::GameStart);
    if (party) CheckNetwork();
}

double GameScreen::RoundTime() const {
    return gameObject()->engine().time - startTime;
}

void GameScreen::FinishRound() {
    round_.Finish(RoundTime());
}

void GameScreen::OnDestroy() {
    if (context.table() && context.table()->gameScreen == this) context.table()->gameScreen = nullptr;
}

void GameScreen::SetScreenRes() {
    auto* scaler = gameObject()->GetComponent<engine::CanvasScaler>();
    const engine::Input& input = gameObject()->engine().input;
    if (!scaler || input.screenWidth <= 0) return;
    float r = float(input.screenHeight) / float(input.screenWidth);
    if (r >= 0.65f)
        scaler->matchWidthOrHeight = 0.15f;
    else if (r <= 0.5f)
        scaler->matchWidthOrHeight = 1.0f;
}

// ---- Hands, prizes, draw order ----

void GameScreen::SetAllTargets() {
    if (!context.profile() || !context.table()) return;
    PlayerInfo& profile = *context.profile();
    auto& joined = context.table()->joinedPlayer;
    PlayerData* local = nullptr;
    if (profile.playType == PlayType::Play) {
        auto data = std::make_unique<PlayerData>();
        data->playerID = profile.userID();
        data->playerName = profile.userName();
        data->playerImage = profile.userImage();
        localSeat_ =
            round_.DealIn(SharedRandom::Instance(), {data->playerID, data->playerName, data->playerImage});
        for (Targets kind : kAllTargets)
            data->Hand(kind) = HandCodes(round_.seat(localSeat_).hands[size_t(kind)]);
        SetTargetData(*data);
        local = data.get();
        joined.push_back(std::move(data));
        StartCoroutine(SetBotPlayerData());
    } else {
        local = LocalPlayer();
        if (!local) {
            // The room never listed us, so there is nothing to lay out: say so and leave the game.
            StartCoroutine(LeaveUnjoinedGame());
            return;
        }
        // Every member sits in the mirrored round; only this player's hands are known here.
        for (const auto& member : joined) {
            const std::optional<Hands> hands = member.get() == local ? HandsOf(*member) : std::nullopt;
            const int seat = round_.Join({member->playerID, member->playerName, member->playerImage}, hands);
            if (member.get() == local) localSeat_ = seat;
        }
        SetTargetData(*local);
        StartCoroutine(GenerateUsers());
    }
    WinAlgorithm(*local);
}

void GameScreen::SetTargetData(const PlayerData& pData) {
    for (Targets kind : kAllTargets) SetTarget(pData.Hand(kind), kind, round_.prize(kind));
}

void GameScreen::SetTarget(const std::vector<std::string>& cards, Targets target, int32_t winAmount) {
    // The claim board's panel of the kind, as the builder wired it with its labels.
    Target* t = TargetOf(target);
    if (!engine::Wired(t, "GameScreen's target panel")) return;
    t->cards = cards;
    t->winAmount = winAmount;
    if (t->winAmountLabel) t->winAmountLabel->text = std::to_string(winAmount);
    for (size_t i = 0; i < 3 && i < cards.size(); ++i) {
        if (t->cardImages[i]) t->cardImages[i]->sprite = CardImage(cards[i]);
        if (t->cardLabels[i]) t->cardLabels[i]->text = CardNumber(cards[i], false);
    }
}

void GameScreen::WinAlgorithm(const PlayerData& data) {
    const bool veteran = !context.profile() || context.profile()->totalPlayed() >= 1;
    const bool party = context.profile() && context.profile()->playType == PlayType::Party;
    const bool firstGame = !party && !veteran;
    // The rules hold cards by deck position; a card code that is no card holds no place in the order.
    Hands own;
    for (Targets kind : kAllTargets) {
        const auto& cards = data.Hand(kind);
        for (size_t k = 0; k < 3; ++k) own[size_t(kind)][k] = k < cards.size() ? DeckIndex(cards[k]) : -1;
    }
    finalCardList.clear();
    for (int card : Round::WinAlgorithm(SharedRandom::Instance(), firstGame, own))
        finalCardList.push_back(cardList[size_t(card)]);
}

Task GameScreen::LeaveUnjoinedGame() {
    ShowMessageBox(kNotJoinedMessage);
    // Long enough to read, or until the player closes the box.
    const double until = gameObject()->engine().time + 4.0;
    co_await WaitUntil(
        [this, until] { return !Shown(m_messageBox) || gameObject()->engine().time >= until; });
    DisconnectPlayer();
    GoHome(*this);
}

// ---- Player rows ----

Task GameScreen::GenerateUsers() {
    if (!engine::Wired(userPrefab, "GameScreen.userPrefab") ||
        !engine::Wired(usersContent, "GameScreen.usersContent"))
        co_return;
    // By seat: a seat that leaves keeps its place, so a leave between two rows skips no one.
    for (size_t i = 0; i < round_.seatCount(); ++i) {
        const Round::Seat& seat = round_.seat(int(i));
        GameObject* obj = spareRows_.TakeInto(*userPrefab->gameObject(), usersContent);
        obj->SetActive(true);
        auto* row = obj->GetComponent<GameUser>();
        row->playerId(seat.id);
        row->playerName(seat.name);
        row->playerImage(seat.image);
        row->claim(0);
        if (GameObject* you = obj->Find("You")) you->SetActive(int(i) == localSeat_);
        gameUsers.push_back(row);
        // One who left before its row was made still shows as having been in the game.
        if (!seat.present) PlayerLeft(seat.id);
        co_await EndOfFrame();
    }
}

void GameScreen::MakeSpareRows(int count) {
    if (engine::Wired(userPrefab, "GameScreen.userPrefab")) spareRows_.Make(*userPrefab->gameObject(), count);
}

// ---- Back key ----

void GameScreen::Update() {
    HandleKeys();
    if (!gameObject()->engine().input.GetBackKeyDown()) return;
    if (Shown(m_loadingPanel) || Shown(waitingScreen)) return;
    if (Shown(settings)) {
        settings->SetActive(false);
    } else if (Shown(winGame)) {
        GoHome(*this);
        DisconnectPlayer();
    } else if (quitGame) {
        quitGame->SetActive(!quitGame->activeSelf());
    }
}

void GameScreen::CheckNetwork() {
    auto report = [this](bool online) {
        if (!online) ShowMessageBox("You lost internet connection!, please try again");
    };
    // A party plays on its room server, which may sit on a LAN with no internet behind it: the
    // connection that matters is the one to that server.
    const std::string server = context.table() ? context.table()->serverUrl : std::string();
    engine::WebOptions options;
    if (context.table()) options.caFile = context.table()->backendOptions.caFile;
    StartCoroutine(server.empty()
                       ? CheckInternet(std::move(report))
                       : CheckReachable(engine::HealthCheckUrl(server), std::move(report), options));
}

// ---- Lookups ----

const std::array<Target * GameScreen::*, kTargetCount> GameScreen::kTargetPanels{
    &GameScreen::trailOrSet, &GameScreen::pureSequence, &GameScreen::sequence,
    &GameScreen::color,      &GameScreen::pair,         &GameScreen::highCard};
const std::array<bool GameScreen::*, kTargetCount> GameScreen::kClaimFlags{
    &GameScreen::isTrailOrSet, &GameScreen::isPureSequence, &GameScreen::isSequence,
    &GameScreen::isColor,      &GameScreen::isPair,         &GameScreen::isHighCard};

Target* GameScreen::TargetOf(Targets kind) const {
    return this->*kTargetPanels[size_t(kind)];
}

bool& GameScreen::ClaimFlag(Targets kind) {
    return this->*kClaimFlags[size_t(kind)];
}

GameUser* GameScreen::UserRow(const std::string& playerId) const {
    for (GameUser* row : gameUsers)
        if (row && row->playerId() == playerId) return row;
    return nullptr;
}

const CardSet& GameScreen::markedCards() const {
    static const CardSet none;
    return localSeat_ >= 0 ? round_.seat(localSeat_).marked : none;
}

PlayerData* GameScreen::LocalPlayer() const {
    if (!context.table() || !context.profile()) return nullptr;
    for (auto& p : context.table()->joinedPlayer)
        if (p->playerID == context.profile()->userID()) return p.get();
    return nullptr;
}

}  // namespace Morvane
