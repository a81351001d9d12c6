/*
 * Handles dotted version texts. splitDots cuts a text at each dot, and both CompareVersions and
 * IsPlainVersion build on it. CompareVersions reads each part as a number, while IsPlainVersion
 * rejects any part that is not digits. VersionFromBody trims a server's reply down to the bare
 * version text.
 */
#include "update/version.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace update {

namespace {

// Always yields at least one part: "" gives {""}, "1..2" gives {"1", "", "2"}, and "1." ends with
// an empty part.
std::vector<std::string_view> splitDots(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// The whole part as a number, 0 when it is not one. Huge numbers saturate
// rather than wrap, so that 99999999999 still beats 1.
unsigned long long partValue(std::string_view part) {
    // Any part containing a non-digit, such as "0 beta", is worth 0 as a whole.
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    unsigned long long v = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (ec == std::errc::result_out_of_range) return ~0ULL;
    return end == part.data() + part.size() ? v : 0;
}

// The cast keeps bytes above 0x7F, such as UTF-8 sequences, from counting as blank.
bool blank(char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; }

}  // namespace

int CompareVersions(std::string_view local, std::string_view server) {
    std::vector<std::string_view> a = splitDots(local), b = splitDots(server);
    // "2.10" against "2.9": the first parts tie at 2, then 9 < 10 makes the server older and the
    // result -1.
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        unsigned long long l = i < a.size() ? partValue(a[i]) : 0;
        unsigned long long s = i < b.size() ? partValue(b[i]) : 0;
        if (s > l) return 1;
        if (s < l) return -1;
    }
    return 0;
}

std::optional<std::string> VersionFromBody(std::string_view body) {
    while (!body.empty() && blank(body.front())) body.remove_prefix(1);
    while (!body.empty() && blank(body.back())) body.remove_suffix(1);
    if (body.empty()) return std::nullopt;
    return std::string(body);
}

bool IsPlainVersion(std::string_view version) {
    // The 64-character cap bounds the file name and address built from the version.
    if (version.empty() || version.size() > 64) return false;
    // An empty part rejects texts such as ".1", "1." and "1..2".
    for (std::string_view part : splitDots(version))
        if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
    return true;
}

}  // namespace update
