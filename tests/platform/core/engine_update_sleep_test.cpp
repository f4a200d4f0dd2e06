/*
 * Checks which components get an Update in a frame while some of them sleep, and in what order.
 * The fixture starts three Sleepers, a, b and c, which append their tags to one shared log; its
 * Frame clears the log, runs a frame and returns what was logged. Sleep can be changed between
 * frames or, through wakes and sleepInUpdate, from inside the update pass. The expected lists keep
 * the order in which the components were started.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_runner.h"

using namespace engine;

namespace {

// Logs its Updates; may sleep or wake others (or itself) from its Update.
struct Sleeper : Component {
    std::vector<std::string>* log = nullptr;
    std::string tag;
    Sleeper* wakes = nullptr;  // woken from our next Update, then forgotten
    bool sleepInUpdate = false;
    void Sleep(bool asleep) { SetUpdateAsleep(asleep); }
    void Update() override {
        log->push_back(tag);
        if (sleepInUpdate) {
            // Cleared before going to sleep, so the component does this once and runs normally
            // after it is woken.
            sleepInUpdate = false;
            SetUpdateAsleep(true);
        }
        if (wakes) std::exchange(wakes, nullptr)->Sleep(false);
    }
};

struct UpdateSleepTest : ::testing::Test {
    std::vector<std::string> log;
    Engine engine;
    HeadlessRunner runner{engine};
    std::vector<Sleeper*> s;  // started in this order: a, b, c
    void SetUp() override {
        for (const char* tag : {"a", "b", "c"}) {
            auto* c = engine.Create(tag)->AddComponent<Sleeper>();
            c->log = &log;
            c->tag = tag;
            s.push_back(c);
        }
        // Gets the first frame and its Start calls over with, then empties the log, so that tests
        // begin with three components already updating.
        runner.Frame(0.01);
        log.clear();
    }
    std::vector<std::string> Frame() {
        log.clear();
        runner.Frame(0.01);
        return log;
    }
};

using Order = std::vector<std::string>;

TEST_F(UpdateSleepTest, AsleepIsSkippedAndWakesAtItsTurn) {
    s[1]->Sleep(true);
    EXPECT_EQ(Frame(), (Order{"a", "c"}));
    s[1]->Sleep(false);
    EXPECT_EQ(Frame(), (Order{"a", "b", "c"})) << "back in start order, not at the end";
    s[0]->Sleep(true);
    s[2]->Sleep(true);
    // Put to sleep and woken with no frame between: it keeps its turn and loses nothing, while c
    // stays asleep.
    s[0]->Sleep(false);
    EXPECT_EQ(Frame(), (Order{"a", "b"}));
}

TEST_F(UpdateSleepTest, WokenDuringTheUpdatePassRunsOnlyIfItsTurnIsToCome) {
    struct Case {
        size_t waker, sleeper;
        Order thisFrame;
    };
    // A sleeper before its waker in the order has had its turn, so it waits for the next frame;
    // one after it still runs in this frame. The second Frame shows all three awake again, which
    // also resets the state for the next case.
    for (const Case& c : {Case{1, 0, {"b", "c"}}, Case{1, 2, {"a", "b", "c"}}, Case{0, 2, {"a", "b", "c"}},
                          Case{2, 0, {"b", "c"}}}) {
        SCOPED_TRACE("waker " + s[c.waker]->tag + ", sleeper " + s[c.sleeper]->tag);
        s[c.sleeper]->Sleep(true);
        s[c.waker]->wakes = s[c.sleeper];
        EXPECT_EQ(Frame(), c.thisFrame);
        EXPECT_EQ(Frame(), (Order{"a", "b", "c"}));
    }
}

TEST_F(UpdateSleepTest, SleepingInItsOwnUpdateAndWokenLaterInThePassRunsOnce) {
    s[0]->sleepInUpdate = true;
    // c runs last and wakes a, whose turn is over. a has already logged in this pass and must not
    // be visited again, but it is back in the next frame.
    s[2]->wakes = s[0];
    EXPECT_EQ(Frame(), (Order{"a", "b", "c"}));
    EXPECT_EQ(Frame(), (Order{"a", "b", "c"}));
}

TEST_F(UpdateSleepTest, AsleepBeforeStartJoinsWhenWoken) {
    auto* d = engine.Create("d")->AddComponent<Sleeper>();
    d->log = &log;
    d->tag = "d";
    // Asleep before its first frame, so it isn't among the updates yet. Once woken it comes last,
    // having been created after the others.
    d->Sleep(true);
    EXPECT_EQ(Frame(), (Order{"a", "b", "c"}));
    d->Sleep(false);
    EXPECT_EQ(Frame(), (Order{"a", "b", "c", "d"}));
}

}  // namespace
