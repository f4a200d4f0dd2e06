#pragma once
// CoinWays: under "You dont have enough coins", the ways to coins open right now (the free video, the
// daily bonus, the wheel), each a button that opens it, or the time until it opens.
#include <optional>
#include <string>

#include "profile/game_manager.h"

namespace engine {
class Engine;
}  // namespace engine

namespace Morvane {

class HomeScreen;

class CoinWays : public GameManager {
public:
    // One way to coins: not offered when it never opens again; else open now (no seconds left) or
    // the seconds until it opens (0: not now, and no telling when).
    struct Way {
        bool offered = false;
        std::optional<long long> secondsLeft;
    };
    static Way DailyBonusWay(engine::Engine& engine);
    static Way WheelWay(engine::Engine& engine);
    static Way VideoWay();
    // "5 h 12 min", "12 min", "1 min": how long until a way opens.
    static std::string TimeLeft(long long seconds);

    GameObject* frame = nullptr;  // the message box's dialog, taller while the ways show
    Text* message = nullptr;      // the message box's text
    GameObject* row = nullptr;    // the ways: "Video", "Bonus", "Wheel"

    // Shows the ways under a message about coins, and hides them under any other.
    void Refresh();

protected:
    void OnEnable() override { Refresh(); }
    // The message is written after the box is shown; the ways follow the text.
    void Update() override;

private:
    // `laterText` and the time when the way opens later, `untoldText` when nobody can tell when.
    void ShowWay(const char* name, const Way& way, const std::string& laterText,
                 const std::string& untoldText = "");
    std::string shownFor_;
};

// The ways row in the home scene's message box `panel` ("MessageBox/Dialog/CoinWays/Video", "Bonus",
// "Wheel", each a button and a "Later" label); a press closes the box and opens the way's panel.
void BuildCoinWays(HomeScreen& home, GameObject* panel, Text* message);

}  // namespace Morvane
