#include "app/app.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/autoplay.h"
#include "app/command_line.h"
#include "app/engine_setup.h"
#include "app/script_runner.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/headless/headless_runner.h"
#include "platform/storage/memory_pref_store.h"
#include "platform/storage/sqlite_pref_store.h"

#ifdef VELMORA_HAS_DESKTOP
#include "platform/desktop/desktop_runner.h"
#endif

namespace fs = std::filesystem;

namespace Morvane {

namespace {

std::string DefaultDataDir(bool headless) {
#ifdef VELMORA_HAS_DESKTOP
    if (!headless) {
        std::string dir = engine::DesktopDataDir();
        if (!dir.empty()) return dir;
    }
#endif
    (void)headless;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/velmora";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/velmora";
    return ".velmora";
}

// Prints the store without creating or changing anything.
int DumpPrefs(const std::string& dataDir) {
    auto path = (fs::path(dataDir) / engine::SqlitePrefStore::kFileName).string();
    auto values = engine::SqlitePrefStore::ReadAll(path);
    if (!values) {
        std::cerr << "velmora: can't read " << path << "\n";
        return 1;
    }
    engine::MemoryPrefStore view(*values);
    std::cout << PrefsJson(view) << "\n";
    return 0;
}

std::string SettingsPath(const AppConfig& config) {
    return (fs::path(config.dataDir) / "settings.json").string();
}

bool LoadConfig(const CommandLine& cl, AppConfig& config) {
    std::string error;
    if (!config.LoadFile(SettingsPath(config), &error)) {
        std::cerr << "velmora: " << error << "\n";
        return false;
    }
    for (auto& [key, value] : cl.settings)
        if (!config.Set(key, value, &error)) {
            std::cerr << "velmora: " << error << "\n";
            return false;
        }
    return true;
}

constexpr int kSettleFrames = 8;

// `--scene` names a screen to start on; the first scene builds the holder and is never started twice.
bool CheckScene(const engine::Engine& engine, const std::string& scene) {
    if (scene.empty() || (scene != kFirstScene && engine.HasScene(scene))) return true;
    std::cerr << "velmora: unknown scene '" << scene
              << "' (try Login, Home, Game, CardShowcase or Showcase)\n";
    return false;
}

}  // namespace

int RunApp(int argc, char** argv) {
    CommandLine cl;
    std::string error;
    if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), cl, error)) {
        std::cerr << "velmora: " << error << "\n";
        return 2;
    }
    if (cl.help) {
        std::cout << UsageText();
        return 0;
    }
    if (cl.version) {
        std::cout << "velmora " << VELMORA_VERSION << "\n";
        return 0;
    }
    const bool headless = cl.headless;
    AppConfig config;
    config.dataDir = cl.dataDir.empty() ? DefaultDataDir(headless) : cl.dataDir;
    if (cl.dumpPrefs) return DumpPrefs(config.dataDir);
    if (!LoadConfig(cl, config)) return 2;

    engine::Log::SetStderrLevel(cl.logLevel);
    std::error_code ec;
    fs::create_directories(config.dataDir, ec);
    if (ec) {
        std::cerr << "velmora: can't create the data folder " << config.dataDir << ": " << ec.message()
                  << "\n";
        return 1;
    }
    engine::Log::OpenFile((fs::path(config.dataDir) / "velmora.log").string());
    if (cl.seed) engine::Random::Seed(*cl.seed);

    if (cl.autoplay) {
        AutoplayOptions options;
        options.games = *cl.autoplay;
        options.seed = cl.seed;
        options.markDelay = cl.markDelay;
        options.reportPath = cl.report;
        options.summaryPath = cl.summary;
        options.jobs = cl.jobs;
        options.refill = cl.refill;
        options.dataDir = config.dataDir;
        options.config = config;
        return RunAutoplay(options);
    }

    // A script that can't be read stops the run before anything starts.
    std::ifstream scriptFile;
    if (!cl.script.empty() && cl.script != "-") {
        scriptFile.open(cl.script);
        if (!scriptFile) {
            std::cerr << "velmora: can't read the script " << cl.script << "\n";
            return 2;
        }
    }

    engine::Engine engine;
    if (headless) {
        SetupHeadlessEngine(engine, config);
        if (!CheckScene(engine, cl.scene)) return 2;
        StartApp(engine, cl.scene);
        engine::HeadlessRunner runner(engine, 1.0 / 60.0);
        if (!cl.script.empty()) {
            // The script starts on the first screen at virtual time 0: zero-length frames let the first
            // scene hand over (a screen that loads over time, as the game does, is still loading then).
            for (int i = 0; i < kSettleFrames && engine.sceneName() == kFirstScene; ++i) runner.Frame(0);
            ScriptRunner script(engine, runner);
            return cl.script == "-" ? script.Run(std::cin, std::cout) : script.Run(scriptFile, std::cout);
        }
        runner.Advance(cl.runFor.value_or(0));
        return 0;
    }

#ifdef VELMORA_HAS_DESKTOP
    SetupDesktopEngine(engine, config);
    if (!CheckScene(engine, cl.scene)) return 2;
    StartApp(engine, cl.scene);
    engine::DesktopOptions options;
    options.window = {config.windowWidth, config.windowHeight, config.fullscreen};
    if (cl.window) options.window = {cl.window->first, cl.window->second, false};
    if (cl.fullscreen) options.window.fullscreen = true;
    options.screenshotPath = cl.screenshot;
    options.screenshotAfter = cl.after;
    // The next run opens the window as this one left it; a screenshot run leaves nothing behind.
    if (cl.screenshot.empty())
        options.onClose = [&config](const engine::WindowState& window) {
            std::string error;
            if (!AppConfig::StoreInFile(SettingsPath(config),
                                        {{"windowWidth", std::to_string(window.width)},
                                         {"windowHeight", std::to_string(window.height)},
                                         {"fullscreen", window.fullscreen ? "true" : "false"}},
                                        &error))
                engine::Log::Warning("The window's size was not remembered: " + error);
        };
    return engine::RunDesktop(engine, options);
#else
    std::cerr << "velmora: this build has no desktop window; use --headless\n";
    return 2;
#endif
}

}  // namespace Morvane
