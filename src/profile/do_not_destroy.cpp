/*
 * Start claims the shared Instance and OnDestroy gives it up, so other code reaches the pictures,
 * clips and registered panels through one pointer that may be null. LoadAssets fills lists that
 * are read by position, which makes the order of its loops matter to callers.
 */
#include "profile/do_not_destroy.h"

#include "cards/cards.h"
#include "platform/core/engine.h"
#include "platform/services/assets.h"

namespace Morvane {

DoNotDestroy* DoNotDestroy::Instance = nullptr;

std::string DoNotDestroy::AvatarPath(int index) {
    return "avatars/" + std::to_string(index) + ".png";
}

std::string DoNotDestroy::SuitPicturePath(int index, bool highContrast) {
    // The mask keeps the index within 0 to 3: 5 gives suit 1, and -1 gives suit 3.
    return std::string(highContrast ? "suits_contrast/" : "suits/") + kSuitNames[size_t(index) & 3] + ".png";
}

void DoNotDestroy::LoadAssets(engine::Assets& assets, bool highContrast) {
    // Emptying each list first lets a second call swap the pictures; otherwise the new suits would
    // land at 4 to 7 behind the old ones.
    playerImages.clear();
    for (int i = 0; i < 10; ++i) playerImages.push_back(assets.Sprite(AvatarPath(i)));
    cardImages.clear();
    for (int suit = 0; suit < int(kSuitNames.size()); ++suit)
        cardImages.push_back(assets.Sprite(SuitPicturePath(suit, highContrast)));
    sounds.clear();
    // The six effects of the game's rules, then the soft "not yet" of a refused press.
    for (int i = 0; i < 7; ++i) sounds.push_back(assets.Clip("sounds/" + std::to_string(i) + ".wav"));
    numbers.clear();
    for (int rank = 1; rank <= 13; ++rank)
        numbers.push_back(assets.Clip("voices/rank_" + std::to_string(rank) + ".wav"));
    colors.clear();
    for (size_t suit = 0; suit < kSuitNames.size(); ++suit)
        colors.push_back(assets.Clip("voices/suit_" + std::to_string(suit) + ".wav"));
}

void DoNotDestroy::SetMessageBox(engine::GameObject* loading, engine::GameObject* box, engine::Text* label) {
    loadingPanel = loading;
    messageBox = box;
    message = label;
}

engine::GameObject* DoNotDestroy::SharedLoadingPanel() {
    return Instance ? Instance->loadingPanel.get() : nullptr;
}

void DoNotDestroy::Start() {
    // The first holder of the run wins: one that comes with a reloaded first scene removes itself.
    if (Instance && Instance != this) {
        gameObject()->engine().Destroy(gameObject());
        return;
    }
    gameObject()->engine().DontDestroyOnLoad(gameObject());
    Instance = this;
}

void DoNotDestroy::OnDestroy() {
    // A duplicate removed by Start also comes through here, and the check keeps it from clearing
    // the pointer of the holder that stays.
    if (Instance == this) Instance = nullptr;
}

}  // namespace Morvane
