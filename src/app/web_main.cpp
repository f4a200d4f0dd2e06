// The game in a browser page: no command line, the data folder the page mounted over IndexedDB, and
// the page's frame loop.
#include <emscripten.h>

#include "app/engine_setup.h"
#include "platform/core/log.h"
#include "platform/web/web_runner.h"
#include "shell/room_invitation.h"

int main() {
    // The browser's console is the page's log.
    engine::Log::SetStderrLevel(engine::LogLevel::Info);
    Morvane::AppConfig config;
    // shell.html mounts it and loads what IndexedDB holds before main runs.
    config.dataDir = "/data";
    // A page reaches only its own server (other sites' pages are barred without CORS), so that is the
    // internet a sign-in checks for, unless a setting says otherwise.
    const std::string origin = emscripten_run_script_string("location.origin");
    const bool served = origin.starts_with("http://") || origin.starts_with("https://");
    if (served) config.internetProbeUrl = origin + "/healthz";
    std::string error;
    if (!config.LoadFile(config.dataDir + "/settings.json", &error)) engine::Log::Warning(error);
    // The site's settings.json, which shell.html fetched from beside the page, has the last word.
    if (!config.LoadFile("/site-settings.json", &error)) engine::Log::Warning(error);
    // The room server is the one that served the page (the same origin: no CORS, and wss:// on https).
    if (served && config.serverUrl.empty()) config.serverUrl = origin;
    // /play/#room=CODE: the party room joined once signed in. The fragment goes from the address, so
    // a reload later doesn't try a room long over.
    Morvane::RoomInvitation::pending =
        Morvane::RoomInvitation::CodeInFragment(emscripten_run_script_string("location.hash"));
    if (!Morvane::RoomInvitation::pending.empty())
        emscripten_run_script("history.replaceState(null, '', location.pathname + location.search)");
    // The page keeps running after main hands over to the browser, and so must the engine.
    static engine::Engine engine;
    Morvane::SetupWebEngine(engine, config);
    Morvane::StartApp(engine, "");
    return engine::RunWeb(engine, {});
}
