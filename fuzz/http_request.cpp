// What reaches the room server as HTTP: a request head and body as a client sends them, read by Beast's
// parser with the server's own bounds (8 KB of headers, 8 KB of body), then the parts the server reads
// itself: the target's path and query, the bearer token, the JSON bodies and the web game's path and
// headers. Nothing may crash, a body over the bound must be refused, a target must come back the same
// through its parts, and no web path may name anything but plain names below the folder.
#include <boost/beast/core/error.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http_target.h"
#include "table/protocol.h"
#include "web_root.h"

using namespace Morvane;
using namespace Morvane::server;
namespace http = boost::beast::http;

namespace {

constexpr size_t kBodyLimit = 8 * 1024;
constexpr size_t kHeaderLimit = 8 * 1024;

void ReadParts(const http::request<http::string_body>& request) {
    std::string_view target(request.target().data(), request.target().size());
    RequestTarget parsed = ParseTarget(target);
    if (parsed.path.size() > target.size() || target.substr(0, parsed.path.size()) != parsed.path)
        std::abort();
    std::string rebuilt = parsed.path;
    for (size_t i = 0; i < parsed.query.size(); ++i)
        rebuilt += (i == 0 ? "?" : "&") + parsed.query[i].first + "=" + parsed.query[i].second;
    if (ParseTarget(rebuilt).query != parsed.query) std::abort();
    parsed.Query("seat");
    auto authorization = request[http::field::authorization];
    BearerToken(std::string_view(authorization.data(), authorization.size()));
    std::string error;
    ParseSignIn(request.body(), error);
    ParseRoomRequest(request.body(), error);
    ParseList(request.body(), error);

    std::vector<std::string> segments;
    if (parsed.path.starts_with("/play/") && WebRoot::DecodePath(parsed.path.substr(6), segments))
        for (const std::string& segment : segments)
            if (segment.empty() || segment[0] == '.' ||
                segment.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
                std::abort();
    auto header = [&](http::field field) {
        auto value = request[field];
        return std::string_view(value.data(), value.size());
    };
    WebRoot::AcceptsGzip(header(http::field::accept_encoding));
    WebRoot::Matches(header(http::field::if_none_match), "\"1-2\"");
    WebRoot::IsHashedName(parsed.path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte splits the rest in two writes, as the network may.
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t split = std::min<size_t>(data[0] * 16, input.size());

    http::request_parser<http::string_body> parser;
    parser.body_limit(kBodyLimit);
    parser.header_limit(kHeaderLimit);
    parser.eager(true);
    boost::beast::error_code ec;
    std::string_view pending = input.substr(0, split);
    std::string_view later = input.substr(split);
    std::string buffered;
    for (int pass = 0; pass < 2 && !parser.is_done(); ++pass) {
        buffered.append(pass == 0 ? pending : later);
        size_t used = parser.put(boost::asio::buffer(buffered.data(), buffered.size()), ec);
        buffered.erase(0, used);
        if (ec == http::error::need_more) {
            ec = {};
            continue;
        }
        if (ec) return 0;
    }
    if (!parser.is_done()) return 0;
    if (parser.get().body().size() > kBodyLimit) std::abort();
    ReadParts(parser.get());
    return 0;
}
