/*
 * Checks who hears a button's click event when its listeners change during a call or after the
 * button was copied. Invoke must work through the listeners as they stood when it began, and a
 * copied button must own a list separate from the original's.
 */
#include "platform/ui/button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"

using namespace engine;

namespace {

TEST(ButtonClickEvent, AListenerAddedOrRemovedWhileTheButtonIsToldWaitsForTheNextPress) {
    Button::ClickEvent onClick;
    std::vector<std::string> heard;
    onClick.AddListener([&] {
        heard.push_back("first");
        // Clearing the list from inside a listener must neither cut off "second" nor let "added"
        // run in the same Invoke.
        onClick.RemoveAllListeners();
        onClick.AddListener([&] { heard.push_back("added"); });
    });
    onClick.AddListener([&] { heard.push_back("second"); });
    onClick.Invoke();
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
    heard.clear();
    onClick.Invoke();
    EXPECT_EQ(heard, (std::vector<std::string>{"added"}));
}

TEST(ButtonClickEvent, ACopyKeepsItsListenersWhateverTheOriginalGetsLater) {
    Engine engine;
    GameObject* obj = engine.Create("Play");
    auto* original = obj->AddComponent<Button>();
    int clicks = 0;
    original->onClick.AddListener([&] { ++clicks; });
    Button copy = *original;
    // Adding 10 makes it plain which listener ran: both lists count into the same variable, and
    // the copy may only ever add 1.
    original->onClick.AddListener([&] { clicks += 10; });
    copy.onClick.Invoke();
    EXPECT_EQ(clicks, 1);
    original->onClick.RemoveAllListeners();
    copy.onClick.Invoke();
    EXPECT_EQ(clicks, 2);
    original->onClick.Invoke();
    EXPECT_EQ(clicks, 2) << "no listener left";
}

}  // namespace
