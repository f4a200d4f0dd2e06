#pragma once
// ShowcaseScreen: the behaviour of the "Showcase" scene, a tour of the UI toolkit: a loading bar that
// gives way to the controls, a press counter, a name field that greets, a panel toggled by a button and
// closed by the back key, a radial dial that fills over and over, and a particle burst.
#include <string>

#include "platform/core/component.h"

namespace engine {
class Button;
class GameObject;
class Image;
class InputField;
class ParticleBurst;
class Text;
}  // namespace engine

namespace Morvane {

class ShowcaseScreen : public engine::Component {
public:
    // Scene references, set by BuildShowcaseScene.
    engine::GameObject* loading = nullptr;  // covers the controls until the bar is full
    engine::Image* loadingFill = nullptr;
    engine::Text* loadingLabel = nullptr;
    engine::Text* counterLabel = nullptr;
    engine::Text* greeting = nullptr;
    engine::Text* toggleLabel = nullptr;
    engine::GameObject* panel = nullptr;
    engine::Image* dial = nullptr;
    engine::Text* dialLabel = nullptr;
    engine::ParticleBurst* burst = nullptr;

    static constexpr double kLoadSeconds = 0.75;
    static constexpr double kDialSeconds = 3.0;  // one turn of the dial
    static constexpr double kStep = 0.05;        // the loading bar and the dial move in these steps

    int presses() const { return presses_; }

    // Button handlers.
    void OnCounter();
    void OnToggle();
    void OnNameChanged(const std::string& name);
    void ShowPanel(bool show);

    static std::string CounterText(int presses);
    static std::string GreetingText(const std::string& name);

protected:
    void Start() override;
    // Watches the back key: it closes the panel. Idle for the headless runner, since only a key press
    // (which always comes with a frame) changes anything.
    void Update() override;

private:
    // Whole steps of kStep seconds of game time since `start`.
    int StepsSince(double start) const;
    engine::Task Load();
    engine::Task TurnDial();

    int presses_ = 0;
};

}  // namespace Morvane
