#include "app/app.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

#include "app/autoplay.h"
#include "app/command_line.h"
#include "app/engine_setup.h"
#include "app/local_server.h"
#include "app/script_runner.h"
#include "platform/core/bounded_file.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/headless/headless_runner.h"
#include "platform/services/host_device.h"
#include "platform/storage/data_folder_lock.h"
#include "platform/storage/memory_pref_store.h"
#include "platform/storage/sqlite_pref_store.h"

#ifdef VELMORA_HAS_DESKTOP
#include "platform/desktop/desktop_runner.h"
#include "platform/desktop/error_box.h"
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

bool LoadConfig(const CommandLine& cl, AppConfig& config) {
    std::string error;
    if (!config.LoadFile(config.SettingsFile(), &error)) {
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

// A script is a list of commands typed or generated for one run.
constexpr size_t kMaxScriptBytes = size_t(16) << 20;

// The files a run keeps in its data folder, by name or name prefix (journals, copies kept aside, ...).
bool IsDataFolderFileName(const std::string& name) {
    const std::string own[] = {std::string(engine::SqlitePrefStore::kFileName),
                               "settings.json",
                               "velmora.log",
                               engine::HostDevice::kIdentifierFile,
                               std::string(engine::DataFolderLock::kFileName),
                               LocalServer::kDatabaseFile,
                               LocalServer::kAuditFile};
    for (const std::string& prefix : own)
        if (name.starts_with(prefix)) return true;
    return false;
}

// Whether writing `path` would write over one of the data folder's own files: by its name there, or by
// being the same file under another name (a symlink, a hard link).
bool IsDataFolderFile(const std::string& path, const std::string& dataDir) {
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(path, ec);
    const fs::path folder = fs::weakly_canonical(dataDir, ec);
    if (target.parent_path() == folder && IsDataFolderFileName(target.filename().string())) return true;
    if (!fs::exists(path, ec)) return false;
    for (const auto& entry : fs::directory_iterator(dataDir, ec))
        if (IsDataFolderFileName(entry.path().filename().string()) && fs::equivalent(entry.path(), path, ec))
            return true;
    return false;
}

// One run per data folder (see DataFolderLock); false when another run has it, after saying so.
bool LockDataFolder(const engine::DataFolderLock& lock, bool headless) {
    if (lock.held()) return true;
    if (!lock.busy()) {
        // The folder can't even hold a lock file, so nothing will be saved there: the saves say so.
        engine::Log::Warning("The data folder could not be locked (" + lock.error() + ")");
        return true;
    }
    const std::string text = "Velmora is already running with this data folder";
    std::cerr << "velmora: " << text << "\n";
#ifdef VELMORA_HAS_DESKTOP
    if (!headless) engine::ShowErrorBox("Velmora", text);
#endif
    (void)headless;
    return false;
}

// A headless run ends with everything saved, or says it wasn't and fails.
int SavedExitCode(engine::Engine& engine, int code) {
    auto* store = engine.GetService<engine::PrefStore>();
    if (!store || store->Save()) return code;
    std::cerr << "velmora: progress could not be saved in " << store->Where() << "\n";
    return code == 0 ? 1 : code;
}

// `--scene` names a screen to start on; the first scene builds the holder and is never started twice.
bool CheckScene(const engine::Engine& engine, const std::string& scene) {
    if (scene.empty() || (scene != kFirstScene && engine.HasScene(scene))) return true;
    std::cerr << "velmora: unknown scene '" << scene
              << "' (try Login, Home, Game, CardShowcase or Showcase)\n";
    return false;
}

// With no server address, a desktop run (and any run with --host) hosts the room server or finds the one
// another app on this machine hosts; a headless or screenshot run without --host stays off the network.
// False when --host can't host, after saying why.
bool ProvideRoomServer(const CommandLine& cl, AppConfig& config, LocalServer& local) {
    if (!config.serverUrl.empty()) return true;
    if (!cl.host && (cl.headless || !cl.screenshot.empty())) return true;
    LocalServerOptions options;
    options.listen = cl.host ? "0.0.0.0" : "127.0.0.1";
    options.port = uint16_t(config.localServerPort);
    options.dataDir = config.dataDir;
    options.gameId = config.gameId;
    options.sharedPassword = config.sharedPassword;
    std::string error;
    config.serverUrl = local.Start(options, error);
    if (config.serverUrl.empty()) {
        // Games against the bots still work; a room call will say the server can't be reached.
        engine::Log::Warning("The room server could not be started: " + error);
        return !cl.host;
    }
    if (cl.host) {
        if (!local.hosting()) {
            std::cerr << "velmora: --host: another app already hosts the room server on port "
                      << config.localServerPort << "\n";
            return false;
        }
        config.lanServerUrl = LanServerUrl(local.port());
        engine::Log::Info("Friends on the LAN join with --server " + config.lanServerUrl);
    }
    return true;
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
    engine::DataFolderLock lock(config.dataDir);
    if (!LockDataFolder(lock, headless)) return 1;
    engine::Log::OpenFile((fs::path(config.dataDir) / "velmora.log").string());
    if (cl.seed) engine::Random::Seed(*cl.seed);

    if (cl.autoplay) {
        if (!cl.report.empty() && IsDataFolderFile(cl.report, config.dataDir)) {
            std::cerr << "velmora: --report can't write over the data folder's own files (" << cl.report
                      << ")\n";
            return 2;
        }
        AutoplayOptions options;
        options.games = *cl.autoplay;
        options.seed = cl.seed;
        options.markDelay = cl.markDelay;
        options.reportPath = cl.report;
        options.summaryPath = cl.summary;
        options.jobs = cl.jobs;
        options.refill = cl.refill;
        options.rules = cl.rules;
        options.sweep = cl.markDelays;
        options.sweepText = cl.markDelaySweep;
        options.economy = cl.economy || !cl.markDelays.empty();
        options.dataDir = config.dataDir;
        options.config = config;
        return RunAutoplay(options);
    }

    // A script that can't be read stops the run before anything starts.
    std::istringstream scriptFile;
    if (!cl.script.empty() && cl.script != "-") {
        engine::FileReadError readError;
        std::optional<std::string> text = engine::ReadRegularFile(cl.script, kMaxScriptBytes, &readError);
        if (!text) {
            std::cerr << "velmora: can't read the script " << cl.script << " (" << readError.why << ")\n";
            return 2;
        }
        scriptFile.str(std::move(*text));
    }

    // Declared before the engine, so the app's room connection closes before the server it talks to.
    LocalServer localServer;
    if (!ProvideRoomServer(cl, config, localServer)) return 1;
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
            int code = cl.script == "-" ? script.Run(std::cin, std::cout) : script.Run(scriptFile, std::cout);
            return SavedExitCode(engine, code);
        }
        runner.Advance(cl.runFor.value_or(0));
        return SavedExitCode(engine, 0);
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
            if (!AppConfig::StoreInFile(config.SettingsFile(),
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
