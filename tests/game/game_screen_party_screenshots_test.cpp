// A picture of a party game in progress for people to look at, drawn by the desktop renderer: the
// rows of the three members (one of whom has left), a kind closed by another member with its popup,
// a claim of this player on its way, and the room's cards in the ball row. CI keeps it in the build
// tree's screenshots folder. Then the results of that game, with the line on the room's draw.

#include <algorithm>

#include "game/claim_winner.h"
#include "game/game_screen.h"
#include "game/party_fixture.h"
#include "game/target.h"
#include "platform/desktop/offscreen_renderer.h"
#include "platform/desktop/sdl_image_decoder.h"
#include "profile/screenshot_file.h"

namespace Morvane::testing {
namespace {

using PartyScreenshots = PartyFixture;

TEST_F(PartyScreenshots, APartyGameInProgress) {
    engine.input.screenWidth = 1280;
    engine.input.screenHeight = 720;
    engine::OffscreenRenderer renderer(1280, 720);
    if (!renderer.ok()) GTEST_SKIP() << renderer.error();
    // The app's own card pictures and avatars, as a desktop run has them.
    engine::SdlImageDecoder decoder;
    engine::Assets assets("", &decoder);
    DoNotDestroy::Instance->LoadAssets(assets);
    std::vector<std::string> first{"Heart_2", "Spade_5", "Heart_5", "Heart_7", "Club_9", "Heart_11"};
    std::vector<std::string> cards = first;
    for (const auto& card : Deck())
        if (std::find(first.begin(), first.end(), card) == first.end()) cards.push_back(card);
    DrawInOrder(cards);
    GameScreen& game = StartPartyGame();
    for (const auto& card : first) Draw(card);
    MarkAndClaim(Targets::Pair);
    Click(Cell("Heart_2"));
    Relay(Targets::Color, "ben", {"Heart_2", "Heart_7", "Heart_11"});
    Room({{"DisconectPlayer", {"Playercem"}}});
    Advance(0.5);  // the balls settle in their slots

    ASSERT_TRUE(game.isColor);
    ASSERT_TRUE(game.claimWinner->gameObject()->activeSelf());
    ASSERT_TRUE(game.pair->loader->activeSelf());
    SaveScreenshot(renderer, engine, "party_game_in_progress", 1280, 720);

    // The same moment while the room connection comes back.
    game.ShowReconnecting(true);
    SaveScreenshot(renderer, engine, "party_game_reconnecting", 1280, 720);
    game.ShowReconnecting(false);

    // The rest of the deck, the echo of the pair, the reveal, and the results with the draw's verdict.
    Relay(Targets::Pair, LocalId(), {"Heart_5", "Spade_5", "Club_9"});
    for (size_t i = first.size(); i < order.size(); ++i) Draw(order[i]);
    Room({{"DeckReveal", {orderText, kSalt}}});
    ASSERT_TRUE(runner.AdvanceUntil([&] { return game.winGame->activeSelf(); }, 7));
    Advance(1);  // the rows and totals fill in
    SaveScreenshot(renderer, engine, "party_results", 1280, 720);
}

}  // namespace
}  // namespace Morvane::testing
