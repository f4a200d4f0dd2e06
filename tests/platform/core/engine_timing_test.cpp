#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/task.h"
#include "platform/headless/headless_runner.h"

using namespace engine;

namespace {

struct Drawer : Component {
    std::vector<double> fired;
    Task Draw(int n, double step) {
        co_await Wait(2.0);
        for (int i = 0; i < n; ++i) {
            fired.push_back(Time::time());
            co_await Wait(step);
        }
    }
    Task Nested() {
        co_await Wait(1.0);
        co_await Child();
        fired.push_back(Time::time());
    }
    Task Child() {
        co_await Wait(0.5);
        fired.push_back(Time::time());
    }
    // Steps that finish without waiting, one after another and nested three deep.
    int done = 0;
    Task AtOnce(int depth) {
        if (depth > 0) co_await AtOnce(depth - 1);
        ++done;
    }
    Task ManyAtOnce(int n) {
        for (int i = 0; i < n; ++i) co_await AtOnce(2);
        fired.push_back(Time::time());
    }
};

struct TimingTest : ::testing::Test {
    Engine engine;
    HeadlessRunner runner{engine, 0.1};
    // Created with the fixture, so it needs the engine declared above it. Tests that destroy this
    // object must not use the pointer afterwards.
    Drawer* drawer = engine.Create("D")->AddComponent<Drawer>();
};

TEST_F(TimingTest, ChainedWaitsFireAtExactVirtualTimes) {
    drawer->StartCoroutine(drawer->Draw(52, 6.0));
    runner.Advance(400);
    ASSERT_EQ(drawer->fired.size(), 52u);
    // The last entry is due at 2 + 6 * 51 = 308 s, well inside the 400 s. Exact equality means
    // that waits end at their deadlines and that no error builds up along the chain.
    for (int n = 1; n <= 52; ++n) EXPECT_DOUBLE_EQ(drawer->fired[n - 1], 2.0 + 6.0 * (n - 1)) << "card " << n;
    EXPECT_LT(runner.framesRun(), 200u) << "with nothing per-frame the clock jumps between deadlines";
}

TEST_F(TimingTest, NestedSequencesResumeTheirParent) {
    drawer->StartCoroutine(drawer->Nested());
    runner.Advance(5);
    EXPECT_EQ(drawer->fired, (std::vector<double>{1.5, 1.5}));
}

// Each step hands over to the next without growing the stack: a million of them in one frame would
// overflow it if every hand-over were a call inside the last.
TEST_F(TimingTest, StepsThatFinishAtOnceRunInOneFrameOnAFlatStack) {
    drawer->StartCoroutine(drawer->ManyAtOnce(1'000'000));
    EXPECT_EQ(drawer->done, 3'000'000);
    EXPECT_EQ(drawer->fired, (std::vector<double>{0.0}));
}

TEST_F(TimingTest, TimeScaleZeroPausesScaledWaits) {
    drawer->StartCoroutine(drawer->Draw(3, 1.0));
    runner.Advance(2.5);
    EXPECT_EQ(drawer->fired.size(), 1u);
    // Stopped at 2.5 s with the next wait due at 3.0. The 100 s that follow add nothing to scaled
    // time, so after the restart exactly 0.5 s is still missing.
    engine.timeScale = 0;
    runner.Advance(100);
    EXPECT_EQ(drawer->fired.size(), 1u);
    engine.timeScale = 1;
    runner.Advance(0.5);
    EXPECT_EQ(drawer->fired.size(), 2u);
    EXPECT_DOUBLE_EQ(drawer->fired[1], 3.0);
}

TEST_F(TimingTest, DestroyedOwnersSequenceNeverResumes) {
    drawer->StartCoroutine(drawer->Draw(10, 1.0));
    runner.Advance(2.5);
    // The sequence is in the middle of a wait that ends at 3 s. The 20 s that follow pass that
    // deadline, when its owner no longer exists.
    engine.Destroy(drawer->gameObject());
    runner.Advance(20);
    EXPECT_TRUE(engine.roots().empty());
    // Nothing to check on the destroyed component; a resume would have crashed under the sanitizers.
}

TEST_F(TimingTest, StoppedAndDeactivatedSequencesEnd) {
    auto handle = drawer->StartCoroutine(drawer->Draw(10, 1.0));
    runner.Advance(3.5);
    // Entries were made at 2 and 3 s; stopping at 3.5 prevents the one due at 4.
    drawer->StopCoroutine(handle);
    runner.Advance(5);
    EXPECT_EQ(drawer->fired.size(), 2u);
    drawer->StartCoroutine(drawer->Draw(10, 1.0));
    // Hidden and shown again with no frame between, which is enough to end the sequence for good:
    // the next 5 s would cover its first wait of 2 s, yet nothing is added.
    drawer->gameObject()->SetActive(false);
    drawer->gameObject()->SetActive(true);
    runner.Advance(5);
    EXPECT_EQ(drawer->fired.size(), 2u) << "deactivating an object ends its sequences";
}

TEST_F(TimingTest, FrameAwaitablesAndWaitUntil) {
    struct Seq : Component {
        std::vector<std::string> log;
        bool flag = false;
        Task Run() {
            log.push_back("start@" + std::to_string(Time::frameCount()));
            co_await NextFrame();
            log.push_back("next@" + std::to_string(Time::frameCount()));
            co_await EndOfFrame();
            log.push_back("eof@" + std::to_string(Time::frameCount()));
            co_await WaitUntil([this] { return flag; });
            log.push_back("until@" + std::to_string(Time::frameCount()));
        }
    };
    auto* s = engine.Create("S")->AddComponent<Seq>();
    // The body runs at once up to its first await, so "start" is logged in frame 0, before any
    // frame has run.
    s->StartCoroutine(s->Run());
    runner.Frame(0.01);
    runner.Frame(0.01);
    runner.Frame(0.01);
    // Frames 2 and 3 find the condition false. Set before the fourth frame, the flag is seen in
    // it, which gives "until@4".
    s->flag = true;
    runner.Frame(0.01);
    EXPECT_EQ(s->log, (std::vector<std::string>{"start@0", "next@1", "eof@1", "until@4"}));
}

TEST_F(TimingTest, InvokeCancelAndRestart) {
    std::vector<double> calls;
    drawer->Invoke(
        "bot", [&] { calls.push_back(Time::time()); }, 3.0);
    runner.Advance(2);
    drawer->CancelInvoke("bot");
    EXPECT_FALSE(drawer->IsInvoking("bot"));
    // The same key can be used again after a cancel. Made at 2 s with a delay of 3, the call runs
    // at 5, and the cancelled one, due at 3, leaves no entry.
    drawer->Invoke(
        "bot", [&] { calls.push_back(Time::time()); }, 3.0);
    runner.Advance(10);
    EXPECT_EQ(calls, (std::vector<double>{5.0}));
    // Made at 12 s: first call after 1.0, then one each 0.5, so 13, 13.5, 14 and 14.5 fit before
    // 14.6.
    drawer->InvokeRepeating(
        "tick", [&] { calls.push_back(Time::time()); }, 1.0, 0.5);
    runner.Advance(2.6);
    EXPECT_EQ(calls, (std::vector<double>{5.0, 13.0, 13.5, 14.0, 14.5}));
    // Without a key it cancels all of the component's calls, the repeating one included.
    drawer->CancelInvoke();
    runner.Advance(5);
    EXPECT_EQ(calls.size(), 5u);
}

// A delayed call may cancel itself, start another under its own key, or cancel a repeating one that
// is due in the same frame; each call runs once, at its time.
TEST_F(TimingTest, DelayedCallsThatChangeTheirOwnKey) {
    std::vector<std::string> calls;
    drawer->Invoke(
        "a",
        [&] {
            calls.push_back("a " + std::to_string(Time::time()));
            // Cancels the key of the call now running, then makes a new call under it. The cancel
            // must not touch that later call, which is due at 2 s.
            drawer->CancelInvoke("a");
            drawer->Invoke(
                "a", [&] { calls.push_back("a again " + std::to_string(Time::time())); }, 1.0);
        },
        1.0);
    drawer->InvokeRepeating(
        "tick",
        [&] {
            calls.push_back("tick " + std::to_string(Time::time()));
            // The second tick brings the list to four entries and ends the repetition from inside
            // its own call.
            if (calls.size() >= 4) drawer->CancelInvoke("tick");
        },
        1.0, 1.0);
    runner.Advance(10);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"a 1.000000", "tick 1.000000", "a again 2.000000", "tick 2.000000"}));
    EXPECT_FALSE(drawer->IsInvoking("a"));
    EXPECT_FALSE(drawer->IsInvoking("tick"));
}

// A call is kept as it was made, whatever it holds; a repeating one may end its own owner, and is
// neither called again nor reads its captures once gone (the address checker would see it).
TEST_F(TimingTest, DelayedCallsKeepWhatTheyHoldAndMayDestroyTheirOwner) {
    std::vector<std::string> calls;
    std::array<int, 12> many{};
    // The captures are deliberately large: twelve integers and a long string, both held by value.
    // The last square, 11 * 11 = 121, shows at the end of the text if they arrived whole.
    for (int i = 0; i < 12; ++i) many[size_t(i)] = i * i;
    const std::string text(40, 'x');  // longer than any text kept in place
    drawer->Invoke(
        "big", [&calls, many, text] { calls.push_back(text + std::to_string(many[11])); }, 1.0);
    auto* doomed = engine.Create("Doomed")->AddComponent<Drawer>();
    doomed->InvokeRepeating(
        "end",
        [&calls, doomed, text] {
            calls.push_back("end " + text.substr(0, 3));
            // Destruction waits for the end of the frame, so the running callback can still finish
            // with its captures alive. The repeat due at 1.0 s must not happen.
            engine::Destroy(doomed->gameObject());
        },
        0.5, 0.5);
    runner.Advance(5);
    EXPECT_EQ(calls, (std::vector<std::string>{"end xxx", text + "121"}));
}

// Keys are the same by their text: a constant spelled out elsewhere cancels the calls made under it.
TEST_F(TimingTest, DelayedCallKeysAreComparedByText) {
    static constexpr char kMadeAs[] = "hint";
    static constexpr char kCancelledAs[] = "hint";
    // Makes sure that the two constants have different addresses; otherwise a comparison of
    // pointers would pass this test as well.
    ASSERT_NE(static_cast<const void*>(kMadeAs), static_cast<const void*>(kCancelledAs));
    std::vector<std::string> calls;
    drawer->Invoke(
        kMadeAs, [&] { calls.push_back("hint"); }, 1.0);
    // This key begins with the whole of the other one, so a match on the prefix alone would cancel
    // too much.
    drawer->Invoke(
        "hints", [&] { calls.push_back("hints"); }, 1.0);
    EXPECT_TRUE(drawer->IsInvoking(kCancelledAs));
    drawer->CancelInvoke(kCancelledAs);
    EXPECT_FALSE(drawer->IsInvoking("hint"));
    EXPECT_TRUE(drawer->IsInvoking("hints"));
    runner.Advance(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"hints"}));
}

// The next deadline is that of a wait or call still to come: one whose owner is gone, or cancelled
// and made again for later, no longer counts.
TEST_F(TimingTest, TheNextDeadlineSkipsWaitsNoLongerPending) {
    auto* gone = engine.Create("Gone")->AddComponent<Drawer>();
    gone->StartCoroutine(gone->Draw(3, 1.0));  // first wait ends at 2
    drawer->Invoke(
        "later", [] {}, 3.0);
    drawer->CancelInvoke("later");
    drawer->Invoke(
        "later", [] {}, 5.0);
    ASSERT_EQ(engine.NextScaledDeadline(), 2.0);
    engine.Destroy(gone->gameObject());
    // Carries out the destruction while the clock is still short of 2 s. The deadline then skips
    // both the wait at 2 and the cancelled call at 3 and goes to 5.
    runner.Frame(0.1);
    EXPECT_EQ(engine.NextScaledDeadline(), 5.0);
}

TEST_F(TimingTest, BackKeyActsOncePerPress) {
    struct BackCounter : Component {
        int presses = 0;
        void Update() override {
            if (gameObject()->engine().input.GetBackKeyDown()) ++presses;
        }
    };
    auto* b = engine.Create("B")->AddComponent<BackCounter>();
    runner.Frame(0.01);
    // Set once from outside. The engine has to drop the flag after a frame, or the three frames
    // would count three presses.
    engine.input.backDown = true;
    runner.Frame(0.01);
    runner.Frame(0.01);
    runner.Frame(0.01);
    EXPECT_EQ(b->presses, 1);
}

}  // namespace
