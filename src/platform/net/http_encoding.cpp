/*
 * Builds and reads form text and decides where a credential may go, by plain string work with no
 * shared state. FormEncode passes names and values through PercentEncode, so in its output a bare
 * '&' or '=' is a separator. ParseQuery splits on those separators first and decodes the pieces
 * afterwards through PercentDecode, so an escaped '&' stays inside its value. SecureOrLoopback
 * stands apart and judges the address by its spelling, with no name lookup.
 */
#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/http_exchange.h"

// The text side of HTTP (percent-encoding, forms and queries), apart from the transfers: a web build
// has these without libcurl.
namespace engine {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes in a single pass, so its own output isn't decoded again: "%252B" gives "%2B", not "+". A
// '%' without two hex digits after it is kept as text, as in "50%".
std::string PercentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string PercentEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes above 127 from turning negative, which isalnum doesn't accept
    // and which would index kHex out of range; 0xE9 gives "%E9".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += PercentEncode(name) + '=' + PercentEncode(value);
    }
    return out;
}

std::map<std::string, std::string> ParseQuery(const std::string& query) {
    std::map<std::string, std::string> out;
    std::string_view rest = query;
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
        if (pair.empty()) continue;
        // Only the first '=' splits, so "a=b=c" gives the value "b=c". A pair without one, such as
        // "flag", becomes a name with an empty value.
        size_t eq = pair.find('=');
        std::string name = PercentDecode(pair.substr(0, eq));
        out[name] = eq == std::string_view::npos ? "" : PercentDecode(pair.substr(eq + 1));
    }
    return out;
}

bool SecureOrLoopback(const std::string& url) {
    if (url.starts_with("https://")) return true;
    if (!url.starts_with("http://")) return false;
    std::string_view host = std::string_view(url).substr(7);
    host = host.substr(0, host.find_first_of("/?#"));
    if (host.find('@') != std::string_view::npos) return false;  // no credentials in the address
    if (host.starts_with("[::1]")) return host.size() == 5 || host[5] == ':';
    host = host.substr(0, host.find(':'));
    if (host == "localhost") return true;
    // 127.0.0.0/8, written as four decimal numbers.
    int parts = 0, value = -1;
    bool ok = host.starts_with("127.");
    for (char c : host) {
        if (c == '.') {
            ok = ok && value >= 0 && value <= 255;
            ++parts;
            value = -1;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            if (value > 255) ok = false;
        } else {
            ok = false;
        }
    }
    return ok && parts == 3 && value >= 0;
}

}  // namespace engine
