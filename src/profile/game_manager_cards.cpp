// GameManager's card operations: which picture, label, colour and voice a card code uses.
#include <array>

#include "cards/cards.h"
#include "platform/core/engine.h"
#include "profile/app_config.h"
#include "profile/do_not_destroy.h"
#include "profile/game_manager.h"
#include "profile/player_info.h"

namespace Morvane {

namespace {

// By suit index: Spade, Club, Heart, Diamond.
constexpr std::array<engine::Color32, 4> kSuitColors{{
    {244, 188, 57, 255},
    {0, 199, 146, 255},
    {254, 129, 234, 255},
    {5, 207, 237, 255},
}};
// High contrast: white, yellow, vermilion and sky blue, four hues that players with any common
// colour blindness tell apart (the green and pink above look alike to many of them).
constexpr std::array<engine::Color32, 4> kContrastSuitColors{{
    {238, 238, 238, 255},
    {240, 228, 66, 255},
    {236, 100, 20, 255},
    {86, 180, 233, 255},
}};

void PlayClip(std::vector<engine::AudioClipRef> DoNotDestroy::*clips, int index) {
    DoNotDestroy* holder = DoNotDestroy::Instance;
    if (!holder || !holder->Sound || index < 0 || size_t(index) >= (holder->*clips).size()) return;
    holder->Sound->PlayOneShot((holder->*clips)[size_t(index)]);
}

}  // namespace

engine::SpriteRef GameManager::CardImage(const std::string& card) {
    DoNotDestroy* holder = DoNotDestroy::Instance;
    size_t suit = size_t(SuitIndex(card));
    if (!holder || suit >= holder->cardImages.size()) return nullptr;
    return holder->cardImages[suit];
}

std::string GameManager::CardNumber(const std::string& card, bool getNumber) {
    const int rank = CardRank(card);
    if (rank == 0) return "";
    if (getNumber) return std::to_string(rank);
    switch (rank) {
        case 1:
            return "A";
        case 11:
            return "J";
        case 12:
            return "Q";
        case 13:
            return "K";
        default:
            return std::to_string(rank);
    }
}

engine::Color32 GameManager::NumberColor(const std::string& card) {
    const auto* config = gameObject() ? gameObject()->engine().GetService<AppConfig>() : nullptr;
    return (config && config->highContrast ? kContrastSuitColors : kSuitColors)[size_t(SuitIndex(card))];
}

void GameManager::PlayVoice(int number, const std::string& color) {
    if (PlayerInfo::Instance && PlayerInfo::Instance->sound() == 1 && PlayerInfo::Instance->voice() == 1)
        StartCoroutine(PlayVoiceWithColor(number, color));
}

Task GameManager::PlayVoiceWithColor(int number, std::string strcolor) {
    PlayClip(&DoNotDestroy::numbers, number - 1);
    // The sequence belongs to the calling screen: if that screen goes now, the suit is never called.
    co_await Wait(1);
    PlayClip(&DoNotDestroy::colors, SuitIndex(strcolor));
}

}  // namespace Morvane
