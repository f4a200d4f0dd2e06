// GameScreen's bots: the four computer players of a single-player game, their names, and the check
// 3 seconds after every drawn card at which one of them may close a kind.
#include <algorithm>
#include <memory>
#include <string_view>

#include "game/game_screen.h"
#include "game/game_user.h"
#include "game/target.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "profile/player_info.h"
#include "rooms/server_code.h"

namespace Morvane {

namespace {

constexpr int kBots = 4;
// Each bot takes two names, one for its id and one to show.
constexpr size_t kNamesNeeded = 2 * kBots;

const std::vector<std::string>* BotNameList() {
    PlayerInfo* profile = PlayerInfo::Instance;
    return profile && profile->playerName ? &*profile->playerName : nullptr;
}

// How many different names other than "" the list holds, counting no further than `enough`.
size_t DistinctNames(const std::vector<std::string>* names, size_t enough) {
    if (!names) return 0;
    std::vector<std::string_view> seen;
    seen.reserve(enough);
    for (const std::string& name : *names) {
        if (seen.size() == enough) break;
        if (!name.empty() && std::find(seen.begin(), seen.end(), name) == seen.end()) seen.push_back(name);
    }
    return seen.size();
}

}  // namespace

Task GameScreen::SetBotPlayerData() {
    // Every game looks, but only as far as the names needed: a long list answers within its first few.
    const size_t distinct = DistinctNames(BotNameList(), kNamesNeeded);
    if (distinct < kNamesNeeded)
        engine::Log::Warning("Bot names: " + std::to_string(distinct) + " different names where " +
                             std::to_string(kNamesNeeded) + " are needed; generated names fill in");

    // The bots wear different avatars, none the player's own: each draws from the ones still free.
    std::vector<std::string> avatars;
    for (int a = 0; a <= 8; ++a) avatars.push_back(std::to_string(a));
    if (PlayerInfo::Instance) std::erase(avatars, PlayerInfo::Instance->userImage());
    for (int i = 0; i < kBots; ++i) {
        auto bot = std::make_unique<PlayerData>();
        bot->playerID = "bot_" + BotName();
        bot->playerName = BotName();
        const auto pick = avatars.begin() + engine::Random::Range(0, int(avatars.size()));
        bot->playerImage = *pick;
        avatars.erase(pick);
        DealAll(*bot);
        if (ServerCode::Instance) ServerCode::Instance->joinedPlayer.push_back(std::move(bot));
        co_await EndOfFrame();
    }
    StartCoroutine(GenerateUsers());
}

std::string GameScreen::BotName() {
    auto taken = [this](const std::string& name) {
        return name.empty() || std::find(botPlayers.begin(), botPlayers.end(), name) != botPlayers.end();
    };
    const auto* names = BotNameList();
    std::string name;
    if (names && !std::all_of(names->begin(), names->end(), taken)) {
        do name = (*names)[size_t(engine::Random::Range(0, int(names->size())))];
        while (taken(name));
    } else {
        // The list ran out of new names: number the rest, so the game still gets its bots.
        int n = 1;
        do name = "Player " + std::to_string(n++);
        while (taken(name));
    }
    botPlayers.push_back(name);
    return name;
}

void GameScreen::CheckBotPlayerClaim() {
    ServerCode* server = ServerCode::Instance;
    if (!server) return;
    // Bots are served in the order they joined, and one claim ends the check.
    for (const auto& record : server->joinedPlayer) {
        if (!record->playerID.starts_with("bot_")) continue;
        const auto& hands = HandSets(*record);
        for (Targets kind : kAllTargets) {
            if (ClaimFlag(kind) || !drawn_.Covers(hands[size_t(kind)])) continue;
            // A bot's claim is the player's, less the vibration: no one holds the bot's phone.
            CompleteClaim(kind, record->playerID, ClaimFeel::Quiet);
            return;
        }
    }
}

}  // namespace Morvane
