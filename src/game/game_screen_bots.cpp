// GameScreen's bots: the four computer players of a single-player game, their names, and the check
// 3 seconds after every drawn card at which one of them may close a kind.
#include "game/game_screen.h"
#include "platform/core/log.h"
#include "profile/player_info.h"
#include "rooms/shared_random.h"
#include "table/bots.h"

namespace Morvane {

namespace {

const std::vector<std::string>* BotNameList(const PlayerInfo* profile) {
    return profile && profile->playerName ? &*profile->playerName : nullptr;
}

}  // namespace

Task GameScreen::SetBotPlayerData() {
    // Every game looks, but only as far as the names needed: a long list answers within its first few.
    const size_t distinct = Bots::DistinctNames(BotNameList(context.profile()), Bots::kNamesNeeded);
    if (distinct < Bots::kNamesNeeded)
        engine::Log::Warning("Bot names: " + std::to_string(distinct) + " different names where " +
                             std::to_string(Bots::kNamesNeeded) + " are needed; generated names fill in");

    // The bots wear different avatars, none the player's own: each draws from the ones still free.
    std::vector<std::string> avatars = Bots::Avatars(context.profile() ? context.profile()->userImage() : "");
    for (int i = 0; i < Bots::kCount; ++i) {
        round_.DealBot(SharedRandom::Instance(), BotNameList(context.profile()), botPlayers, avatars);
        co_await EndOfFrame();
    }
    StartCoroutine(GenerateUsers());
}

std::string GameScreen::BotName() {
    return Bots::Name(SharedRandom::Instance(), BotNameList(context.profile()), botPlayers);
}

void GameScreen::CheckBotPlayerClaim() {
    // The round serves the bots in the order they came, one claim a look.
    if (const auto kind = round_.BotCheck(RoundTime())) {
        // A bot's claim is the player's, less the vibration: no one holds the bot's phone.
        CompleteClaim(*kind, round_.seat(round_.closer(*kind)).id, ClaimFeel::Quiet);
    }
}

}  // namespace Morvane
