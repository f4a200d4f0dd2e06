#pragma once
// The parts of an HTTP request the server reads itself, apart from Beast so that the fuzz targets reach
// them: the target's path and query, and a bearer token.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Morvane::server {

// "/push/connect?app=velmora&device=d1": the path, and the query's name=value pairs in order (taken as
// they are: none of the server's values need decoding).
struct RequestTarget {
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;

    // The value of the first `name` in the query; empty when there is none.
    std::string Query(std::string_view name) const;
};

RequestTarget ParseTarget(std::string_view target);

// The token of an "Authorization: Bearer <token>" header (the scheme in any case); none for any other.
std::optional<std::string_view> BearerToken(std::string_view header);

// The subprotocol a browser's push channel offers beside "bearer.<token>" (a page can't set the
// Authorization header of a WebSocket upgrade); the server answers with it.
inline constexpr std::string_view kPushSubprotocol = "velmora-push";
// The token of a "Sec-WebSocket-Protocol" header offering kPushSubprotocol and "bearer.<token>"; none
// for any other.
std::optional<std::string_view> SubprotocolToken(std::string_view header);

}  // namespace Morvane::server
