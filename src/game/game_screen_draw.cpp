// GameScreen: the card draw: the draw timer, showing a drawn card (ball row, voice, number board,
// pointer), the ball moves and the end of the game.
#include <algorithm>
#include <utility>

#include "game/game_screen.h"
#include "game/number_ball.h"
#include "platform/core/engine.h"
#include "platform/core/ref.h"
#include "platform/core/wiring.h"
#include "platform/ui/animation.h"
#include "platform/ui/canvas.h"
#include "profile/player_info.h"
#include "rooms/static_data.h"
#include "table/bots.h"
#include "table/protocol.h"
#include "table/round.h"

namespace Morvane {

Task GameScreen::GenerateNumberBall(int numbers) {
    co_await Wait(Round::kFirstCardAfter);
    for (int i = 0; i < numbers && !finalCardList.empty(); ++i) {
        std::string card = std::move(finalCardList.front());
        finalCardList.pop_front();
        GenerateCard(card);
        co_await Wait(StaticData::ballTime);  // read anew: a room may have changed it
    }
    // An interval and 2 s after the last card: the same end as the 52nd card's claim window.
    StartCoroutine(ShowWinGame(float(Round::ClaimWindow(0))));
}

void GameScreen::GenerateCard(const std::string& card) {
    if (isGameover) return;
    if (waitingScreen) waitingScreen->SetActive(false);
    MoveCardPosition();

    if (engine::Wired(cardPrefab, "GameScreen.cardPrefab") &&
        engine::Wired(positions[0], "GameScreen.positions")) {
        GameObject* ball = TakeBall();
        ball->SetActive(true);
        // The picture, the rank label and the suit-coloured countdown bar.
        if (auto* parts = ball->GetComponent<NumberBall>()) {
            if (parts->face) parts->face->sprite = CardImage(card);
            if (parts->cardNumber) parts->cardNumber->text = CardNumber(card, false);
            if (parts->fillImage) parts->fillImage->color = NumberColor(card);
        }
    }
    PlayVoice(CardRank(card), card);

    // A card is told from those drawn by its bit; a text that is no card code (a room may send one), by
    // its text.
    const int index = DeckIndex(card);
    const bool fresh = index >= 0 ? !round_.drawn().HasAt(index) && round_.Draw(index, RoundTime())
                                  : std::find(outedCards.begin(), outedCards.end(), card) == outedCards.end();
    if (fresh) outedCards.push_back(card);
    if (context.profile() && context.profile()->playType == PlayType::Play)
        Invoke(
            "CheckBotPlayerClaim", [this] { CheckBotPlayerClaim(); }, Bots::kCheckDelay);
    SetNumberBoard(card);
    // The pointer shows in a first game only: the board is searched for the cell only then.
    if (GameObject* cell = isFirstGame && cardBoard ? cardBoard->Find(card) : nullptr)
        SetHand(cell->WorldPosition(), true);
    if (outedCards.size() == 52) {
        // Alone, the results follow the round's window. A party's follow the room's end, which takes
        // the claims made in that window a trip later; without word from the room, a grace after it.
        const double window = Round::ClaimWindow(StaticData::ballTime);
        const bool party = context.profile() && context.profile()->playType == PlayType::Party;
        endWait_ = StartCoroutine(
            ShowWinGame(float(party ? window + kClaimTripSeconds + kRoomEndGraceSeconds : window)));
    }
}

void GameScreen::RoomEnded() {
    if (outedCards.size() < 52 || isGameover || (winGame && winGame->activeSelf())) return;
    StopCoroutine(endWait_);
    StartCoroutine(ShowWinGame(0));
}

void GameScreen::MoveCardPosition() {
    // The balls leave the last slot later, when their fade has played: nothing here changes its children.
    for (auto& child : positions[4]->children()) {
        GameObject* ball = child.get();
        if (ball->destroyed()) continue;
        if (auto* anim = ball->GetComponent<engine::Animation>()) anim->Play("ball_destroy");
        engine::Ref<GameObject> leaving = ball;
        Invoke(
            "ParkBall",
            [this, leaving] {
                if (leaving) ParkBall(leaving.get());
            },
            0.4);
    }
    // The slots share a parent, whose frame serves all five; the balls of the row move together.
    const GameObject* row = positions[0]->parent();
    const GameObject::Frame rowFrame =
        row ? row->ContentFrame() : GameObject::ScreenFrame(gameObject()->engine());
    RowMove move;
    for (int from = 3; from >= 0; --from) {
        GameObject* slot = positions[from];
        GameObject* next = positions[from + 1];
        if (slot->childCount() == 0) continue;
        move.balls[move.count++] = MoveBall(slot->GetChild(0), slot->WorldPosition(rowFrame),
                                            next->WorldPosition(rowFrame), next, next->FrameWithin(rowFrame));
    }
    if (move.count > 0) StartCoroutine(MoveBalls(std::move(move), 0.4f));
}

GameObject* GameScreen::TakeBall() {
    GameObject* ball = spareBalls_.Take();
    if (!ball) return engine::Instantiate(cardPrefab, positions[0]);
    // Back as the template is: its place, size and scale (the fade-out left it small).
    ball->rect = cardPrefab->rect;
    if (auto* anim = ball->GetComponent<engine::Animation>()) anim->Stop();
    auto* countdown = ball->GetComponent<NumberBall>();
    auto* original = cardPrefab->GetComponent<NumberBall>();
    if (countdown && original) countdown->Rearm(*original);
    ball->SetParent(positions[0]);
    return ball;
}

void GameScreen::MakeSpareBalls(int count) {
    if (engine::Wired(cardPrefab, "GameScreen.cardPrefab")) spareBalls_.Make(*cardPrefab, count);
}

void GameScreen::ParkBall(GameObject* ball) {
    if (ball->destroyed()) return;
    // Under the hidden template it is out of sight and out of every pass, as a destroyed one would be.
    spareBalls_.Put(ball, cardPrefab->parent());
    // The fade-out added its alpha group; a new ball has none.
    if (auto* fade = ball->GetComponent<engine::CanvasGroup>()) gameObject()->engine().Destroy(fade);
}

GameScreen::BallMove GameScreen::MoveBall(GameObject* obj, engine::Vec2 startingPos, engine::Vec2 newPosition,
                                          GameObject* parent, const GameObject::Frame& parentFrame) {
    obj->SetParent(parent);
    // Under a parent that stands still, the straight line between the two points is one in the
    // parent's space too: its ends are placed once, and each frame takes a step along it.
    obj->SetWorldPosition(newPosition, parentFrame);
    BallMove move{obj, parent, {}, obj->rect.anchoredPosition};
    obj->SetWorldPosition(startingPos, parentFrame);
    move.from = obj->rect.anchoredPosition;
    move.Place(0);
    return move;
}

void GameScreen::BallMove::Place(float t) const {
    // The last step lands on the new slot exactly, however long the frames are.
    ball->rect.anchoredPosition = t < 1 ? from + (to - from) * t : to;
}

Task GameScreen::MoveBalls(RowMove move, float time) {
    double elapsed = 0;
    while (elapsed < time) {
        co_await NextFrame();
        elapsed += gameObject()->engine().deltaTime;
        const float t = std::min(float(elapsed / time), 1.0f);
        bool moving = false;
        for (size_t i = 0; i < move.count; ++i) {
            BallMove& ball = move.balls[i];
            // A ball sent on to the next slot before it got here is the newer move's from now on.
            if (!ball.parent || !ball.ball || ball.ball->parent() != ball.parent) {
                ball.parent = nullptr;
                continue;
            }
            ball.Place(t);
            moving = true;
        }
        if (!moving) co_return;
    }
}

void GameScreen::SetNumberBoard(const std::string& card) {
    // The labels are in deck order, so the card's place in the deck finds its label.
    const int index = DeckIndex(card);
    if (index < 0 || size_t(index) >= sideNumbers.size()) return;
    Text* label = sideNumbers[size_t(index)];
    if (label && label->gameObject()->name() == card) label->color = NumberColor(card);
}

void GameScreen::SetHand(engine::Vec2 pos, bool show) {
    if (!isFirstGame || !hand) return;
    if (!show) {
        hand->SetActive(false);
        return;
    }
    hand->SetActive(true);
    hand->SetWorldPosition(pos);
}

Task GameScreen::ShowWinGame(float wait) {
    StopCoroutine(drawTimer_);
    co_await Wait(wait);
    if (winGame) winGame->SetActive(true);
}

}  // namespace Morvane
