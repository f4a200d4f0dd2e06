#pragma once
// The full-screen advert the desktop networks show: over every scene (its own persistent canvas on
// top, taking every press), the creative's picture and title, a countdown bar and a close button. An
// interstitial closes by itself when its time is up; a rewarded one counts down to its reward, says the
// reward is earned and closes shortly after. Closing it before the end is allowed and earns nothing.
// Timed on the unscaled clock, so a game that slows or stops its own time does not stretch an advert.
// While it shows, the keys are its own: the back key closes it, and no key reaches the scene below.
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/ui/sprite.h"

namespace engine {

class Engine;
class Image;
class Text;

struct AdvertShow {
    std::string title;
    SpriteRef picture;                 // null: the title alone, on the advert's colour
    double seconds = 5;                // its length
    bool rewarded = false;             // counts down to a reward
    std::string rewardText;            // what the reward is, as the player reads it ("10 coins")
    std::string closeText = "\u00d7";  // the close button's label ("Skip" on skippable videos)
};

class AdvertView : public Component {
public:
    static constexpr std::string_view kObjectName = "Advert";
    // Drawn above every scene's canvases.
    static constexpr int kSortingOrder = 1000;
    // How long a rewarded advert stays up once its reward is earned.
    static constexpr double kRewardLinger = 2.0;

    struct Handlers {
        std::function<void()> watched;             // the whole length ran (before the close)
        std::function<void(bool watched)> closed;  // gone from the screen
    };

    // Opens an advert; null (and no handler called) while another one is on the screen.
    static AdvertView* Open(Engine& engine, AdvertShow show, Handlers handlers);
    static bool Showing(Engine& engine);
    // The advert on the screen, or null.
    static AdvertView* Current(Engine& engine);

    // The close button (and the back key): ends the advert now.
    void Close();
    bool watched() const { return watched_; }
    double remaining() const;

protected:
    void Update() override;  // the countdown bar and label
    void OnDestroy() override;

private:
    Task Run();
    void Build();
    void Finish();

    AdvertShow show_;
    Handlers handlers_;
    double startedAt_ = 0;
    bool watched_ = false;
    bool closed_ = false;
    Image* bar_ = nullptr;
    Text* countdown_ = nullptr;
    Text* closeLabel_ = nullptr;
};

}  // namespace engine
