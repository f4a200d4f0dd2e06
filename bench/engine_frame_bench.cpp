// One headless frame of a busy scene: 500 objects, 100 running sequences, 50 labels.
#include <benchmark/benchmark.h>

#include "platform/core/engine.h"
#include "platform/headless/headless_runner.h"
#include "platform/ui/text.h"

namespace {

struct Spinner : engine::Component {
    float angle = 0;
    void Update() override { angle += float(engine::Time::deltaTime()) * 90.0f; }
};

struct Ticker : engine::Component {
    int ticks = 0;
    engine::Task Run(double period) {
        for (;;) {
            co_await Wait(period);
            ++ticks;
        }
    }
};

void BuildBusyScene(engine::Engine& e) {
    auto* root = e.Create("Root");
    for (int i = 0; i < 500; ++i) {
        auto* o = root->CreateChild("Obj" + std::to_string(i));
        if (i % 10 == 0) o->AddComponent<Spinner>();
        if (i % 5 == 0) {
            auto* t = o->AddComponent<Ticker>();
            // The waits run from 0.016 to 0.112 s, since i % 7 takes each value from 0 to 6:
            // object 5 waits 0.016 * 6 = 0.096 s. At 1/60 s a frame, only some of the sequences
            // come due in any one frame.
            t->StartCoroutine(t->Run(0.016 * (1 + i % 7)));
        }
        if (i % 10 == 5) o->AddComponent<engine::Text>()->text = "Label " + std::to_string(i);
    }
}

void BM_HeadlessFrame(benchmark::State& state) {
    engine::Engine e;
    BuildBusyScene(e);
    engine::HeadlessRunner runner(e);
    // One frame runs before the timed loop, so work done just once on a new scene stays out of the
    // result.
    runner.Frame(1.0 / 60);
    for (auto _ : state) runner.Frame(1.0 / 60);
    // One item is one frame, so the reported items per second are frames per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeadlessFrame);

}  // namespace

BENCHMARK_MAIN();
