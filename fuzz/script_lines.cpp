// Scripted runs take their commands from a file or a pipe: every line, however broken, must come back as
// one JSON answer line without a crash. Each input is a fresh app (a single-player game on an in-memory
// profile), fed the input's lines as a script.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/engine_setup.h"
#include "app/script_runner.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/headless/headless_runner.h"
#include "platform/services/assets.h"
#include "platform/services/fake_device.h"
#include "platform/services/vibrator.h"
#include "platform/storage/memory_pref_store.h"
#include "platform/ui/event_system.h"
#include "profile/app_config.h"

namespace {

// Enough for a game to start and the results to show, short enough that one input stays fast.
constexpr size_t kMaxLines = 64;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetStderrLevel(engine::LogLevel::Error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Random::Seed(1);
    engine::Log::ClearCaptured();
    engine::Engine engine;
    engine.SetService<Morvane::AppConfig>(std::make_shared<Morvane::AppConfig>());
    engine.SetService<engine::PrefStore>(std::make_shared<engine::MemoryPrefStore>());
    engine.SetService<engine::Device>(std::make_shared<engine::FakeDevice>());
    engine.SetService<engine::AudioBackend>(std::make_shared<engine::RecordingAudio>());
    engine.SetService<engine::Vibrator>(std::make_shared<engine::RecordingVibrator>());
    engine.SetService<engine::Assets>(std::make_shared<engine::Assets>());
    engine::EventSystem::Install(engine);
    Morvane::RegisterScenes(engine);
    Morvane::StartApp(engine, "");
    engine::HeadlessRunner runner(engine, 1.0);
    runner.Frame(0);

    Morvane::ScriptRunner script(engine, runner);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    for (size_t n = 0; n < kMaxLines && !script.quit() && std::getline(in, line); ++n) {
        std::ostringstream out;
        script.RunLine(line, out);
        // One answer, and it must be JSON that reads back.
        const std::string answer = out.str();
        if (answer.empty() || answer.back() != '\n' || answer.find('\n') != answer.size() - 1) std::abort();
        if (nlohmann::json::parse(answer, nullptr, false).is_discarded()) std::abort();
    }
    return 0;
}
