// velmora-server: reads the options, opens the server and serves until SIGINT or SIGTERM.
#include <cstdio>
#include <cstdlib>

#include "server_options.h"

int main(int argc, char** argv) {
    using namespace Morvane::server;
    ServerOptions options = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc), std::getenv);
    // Option errors are handled before help and version, and exit with 2, so a caller can tell
    // them from a failed start, which exits with 1.
    if (!options.error.empty()) {
        std::fprintf(stderr, "velmora-server: %s\n%s", options.error.c_str(), ServerUsage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(ServerUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("velmora-server %s\n", VELMORA_VERSION);
        return 0;
    }
    RoomServer server(options.config);
    std::string error;
    // Open must succeed before Run; on failure its reason goes to stderr and nothing is served.
    if (!server.Open(error)) {
        std::fprintf(stderr, "velmora-server: %s\n", error.c_str());
        return 1;
    }
    server.Run();
    return 0;
}
