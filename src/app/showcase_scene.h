#pragma once
// The "Showcase" scene: a tour of the UI toolkit, laid out for 1280×720, used by the scripted-run and
// screenshot tests. Its objects, under the canvas root "Showcase":
//   Loading (Bar/Fill, Label)   covers everything until the bar is full (ShowcaseScreen::kLoadSeconds)
//   Counter (Label, Burst)      a button; CounterLabel reads "Pressed N time(s)"; each press bursts
//   NameField (Text, Placeholder), Greeting   an input field and the greeting it updates
//   Toggle (Label), Panel (Title, Body, Close)   the panel shown and hidden by Toggle, closed by back
//   Dial (Hole/Label)           a radial fill turning by a timed sequence
//   Pulse (Label)               plays the looping animation clip "pulse"
//   List (Content/Row1..Row30)  a clipped scroll list
namespace engine {
class Engine;
}

namespace Morvane {

void BuildShowcaseScene(engine::Engine& engine);

}  // namespace Morvane
