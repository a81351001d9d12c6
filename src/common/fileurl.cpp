#include "common/fileurl.h"

#include "common/text.h"

namespace common {

namespace {
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string FileUrl(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (unreserved(c) || c == '/') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // The high nibble is written first, then the low one, so byte 0xE9 becomes %E9.
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

std::string FileUrlPath(std::string_view url) {
    constexpr std::string_view kScheme = "file://";
    if (url.size() < kScheme.size() || !equalsNoCase(url.substr(0, kScheme.size()), kScheme)) return {};
    url.remove_prefix(kScheme.size());
    // The host: none, or this machine by the name URLs give it.
    size_t slash = url.find('/');
    if (slash == std::string_view::npos) return {};
    std::string_view host = url.substr(0, slash);
    if (!host.empty() && !equalsNoCase(host, "localhost")) return {};
    url.remove_prefix(slash);
    std::string path;
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '?' || url[i] == '#') return {};  // no file has these in its URL unencoded
        if (url[i] != '%') {
            path += url[i];
            continue;
        }
        // Both digits must exist and be hex, in either case. "%2" at the end, "%zz" and %00 all
        // refuse the whole URL.
        int high = i + 2 < url.size() ? hexValue(url[i + 1]) : -1;
        int low = high >= 0 ? hexValue(url[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0)) return {};
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

}  // namespace common
