#pragma once
// The persistent holder: the one object that lives for the whole run, with the current scene's
// loading panel and message box, the avatar and suit pictures, the effect and voice clips and the
// audio sources that play them. The first holder of a run wins; a later one removes itself.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"

namespace engine {
class Assets;
}

namespace Morvane {

class DoNotDestroy : public engine::Component {
public:
    static DoNotDestroy* Instance;

    // The current scene's loading panel, message box and label: they belong to that scene, so each
    // reads null once its object is gone.
    engine::Ref<engine::GameObject> loadingPanel;
    engine::Ref<engine::GameObject> messageBox;
    engine::Ref<engine::Text> message;
    std::vector<engine::SpriteRef> playerImages;  // 10 built-in avatars, "0".."9"
    std::vector<engine::SpriteRef> cardImages;    // 0 Spade, 1 Club, 2 Heart, 3 Diamond
    engine::AudioSource* Music = nullptr;
    engine::AudioSource* Sound = nullptr;
    std::vector<engine::AudioClipRef> sounds;   // effects by index
    std::vector<engine::AudioClipRef> numbers;  // rank voices, ace first
    std::vector<engine::AudioClipRef> colors;   // suit voices by suit index
    bool gameStarted = false;

    // Fills the picture and clip arrays from the app's assets, in their index orders.
    void LoadAssets(engine::Assets& assets, bool highContrast = false);
    // Asset paths of avatar `index` and of the picture of suit `index`.
    static std::string AvatarPath(int index);
    static std::string SuitPicturePath(int index, bool highContrast = false);
    // Registers the current scene's loading panel, message box and label.
    void SetMessageBox(engine::GameObject* loading, engine::GameObject* box, engine::Text* label);
    // The current scene's loading panel, or null without a holder or once the panel is gone.
    static engine::GameObject* SharedLoadingPanel();

protected:
    void Start() override;
    void OnDestroy() override;
};

}  // namespace Morvane
