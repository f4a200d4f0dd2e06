/*
 * Cuts request targets and two kinds of header value into parts by plain string searches, without
 * decoding. ParseTarget copies its parts into strings of its own, while both token functions
 * return views into the header they are given, so that text must outlive the token.
 */
#include "http_target.h"

#include <algorithm>
#include <cctype>

namespace Morvane::server {

std::string RequestTarget::Query(std::string_view name) const {
    for (const auto& [key, value] : query)
        if (key == name) return value;
    return {};
}

RequestTarget ParseTarget(std::string_view target) {
    RequestTarget parsed;
    size_t q = target.find('?');
    parsed.path = std::string(target.substr(0, q));
    if (q == std::string_view::npos) return parsed;
    for (size_t at = q + 1; at < target.size();) {
        // After the last '&' find gives npos, which the minimum turns into the end of the text.
        // "/p?a=1&b" yields a=1; "b" has no '=' and is skipped.
        size_t end = std::min(target.find('&', at), target.size());
        std::string_view pair = target.substr(at, end - at);
        if (size_t eq = pair.find('='); eq != std::string_view::npos)
            parsed.query.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        at = end + 1;
    }
    return parsed;
}

std::optional<std::string_view> BearerToken(std::string_view header) {
    constexpr std::string_view kScheme = "bearer ";
    // Refuses a scheme with nothing after it, and keeps the index below within the header.
    if (header.size() <= kScheme.size()) return std::nullopt;
    for (size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(header[i])) != kScheme[i]) return std::nullopt;
    return header.substr(kScheme.size());
}

std::optional<std::string_view> SubprotocolToken(std::string_view header) {
    constexpr std::string_view kBearer = "bearer.";
    std::optional<std::string_view> token;
    bool push = false;
    for (size_t at = 0; at <= header.size();) {
        size_t end = std::min(header.find(',', at), header.size());
        std::string_view item = header.substr(at, end - at);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        if (item == kPushSubprotocol)
            push = true;
        else if (item.size() > kBearer.size() && item.starts_with(kBearer))
            token = item.substr(kBearer.size());
        at = end + 1;
    }
    // Decided after the whole list is read, as the two items may come in either order:
    // "bearer.abc, velmora-push" gives "abc", "bearer.abc" alone gives none. Of several bearer
    // items the last one counts.
    return push ? token : std::nullopt;
}

}  // namespace Morvane::server
