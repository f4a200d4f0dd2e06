#include "platform/services/browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/core/log.h"

extern char** environ;

namespace engine {

bool XdgBrowser::Open(const std::string& url) {
    // Only web addresses: anything else could make xdg-open start some other program.
    if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (error != 0) {
        Log::Warning("Could not start xdg-open to show a sign-in page");
        return false;
    }
    // xdg-open may stay until the browser it started closes, so it is reaped on a thread of its own
    // rather than waited for here, where a sign-in or the frame loop would stall behind it.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace engine
