/*
 * Runs the showcase on game time and input. Start launches two coroutines: Load fills the bar and
 * then uncovers the controls, while TurnDial repeats without an end of its own. Presses, typing
 * and the back key change the texts, and the panel is shown or hidden only through ShowPanel,
 * which keeps the toggle's caption in step. Scene pointers are tested before use, so an unset one
 * just leaves its part unchanged.
 */
#include "app/showcase_screen.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/ui/image.h"
#include "platform/ui/particle_burst.h"
#include "platform/ui/text.h"

namespace Morvane {

std::string ShowcaseScreen::CounterText(int presses) {
    return "Pressed " + std::to_string(presses) + " time(s)";
}

std::string ShowcaseScreen::GreetingText(const std::string& name) {
    return name.empty() ? "Who are you?" : "Hello, " + name + "!";
}

void ShowcaseScreen::OnCounter() {
    ++presses_;
    if (counterLabel) counterLabel->text = CounterText(presses_);
    if (burst) burst->Play();
}

void ShowcaseScreen::OnToggle() {
    ShowPanel(!(panel && panel->activeSelf()));
}

void ShowcaseScreen::OnNameChanged(const std::string& name) {
    if (greeting) greeting->text = GreetingText(name);
}

void ShowcaseScreen::ShowPanel(bool show) {
    if (panel) panel->SetActive(show);
    if (toggleLabel) toggleLabel->text = show ? "Hide panel" : "Show panel";
}

void ShowcaseScreen::Start() {
    SetUpdateIdle(true);
    StartCoroutine(Load());
    StartCoroutine(TurnDial());
}

void ShowcaseScreen::Update() {
    if (!gameObject()->engine().input.GetBackKeyDown()) return;
    if (panel && panel->activeSelf()) {
        ShowPanel(false);
    } else {
        engine::Log::Info("Showcase: back with nothing open");
    }
}

// Both sequences wake in steps of a fixed length rather than every frame, so a headless run takes long
// frames through them, and show the time since they began, so slow frames skip steps instead of
// stretching the loading.
int ShowcaseScreen::StepsSince(double start) const {
    // Rounds to the nearest step, so a wake slightly early still counts: 0.149 s is 2.98 steps and
    // gives 3, where cutting off would give 2.
    return int(std::lround((gameObject()->engine().time - start) / kStep));
}

engine::Task ShowcaseScreen::Load() {
    const double start = gameObject()->engine().time;
    const int steps = int(std::lround(kLoadSeconds / kStep));
    // The clamp lands a late wake exactly on the last step: 17 steps elapsed become 15 of 15, so
    // the equality test below ends the loop.
    for (int done = 0;; done = std::min(steps, StepsSince(start))) {
        float share = float(done) / float(steps);
        if (loadingFill) loadingFill->SetFill(share);
        if (loadingLabel)
            loadingLabel->text = "Loading " + std::to_string(int(std::lround(share * 100))) + "%";
        if (done == steps) break;
        co_await Wait(kStep);
    }
    if (loading) loading->SetActive(false);
    if (burst) burst->Play();
}

engine::Task ShowcaseScreen::TurnDial() {
    const double start = gameObject()->engine().time;
    const int steps = int(std::lround(kDialSeconds / kStep));
    for (;;) {
        // The extra 1 lets the dial show full: with 60 steps to a turn, step 60 gives 100% and
        // step 61 starts again at 0%.
        float share = float(StepsSince(start) % (steps + 1)) / float(steps);
        if (dial) dial->SetFill(share);
        if (dialLabel) dialLabel->text = std::to_string(int(std::lround(share * 100))) + "%";
        co_await Wait(kStep);
    }
}

}  // namespace Morvane
