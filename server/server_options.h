#pragma once
// The command line and environment of velmora-server. Every flag --name VALUE can also come from the
// environment as VELMORA_SERVER_NAME (upper case, dashes as underscores); a flag wins over the
// environment. The shared registration password comes only from VELMORA_SHARED_PASSWORD, and the push
// senders' token only from VELMORA_PUSH_TOKEN, so that neither ever shows in a process list.
#include <functional>
#include <string>
#include <vector>

#include "room_server.h"

namespace Morvane::server {

struct ServerOptions {
    ServerConfig config;
    bool help = false;
    bool version = false;
    std::string error;  // set when the options can't be used
};

// `getenv` returns null for an unset variable.
ServerOptions ParseServerOptions(const std::vector<std::string>& args,
                                 const std::function<const char*(const char*)>& getenv);
std::string ServerUsage();

}  // namespace Morvane::server
