/*
 * Reads what a radio server sends besides the sound: the title from a metadata block, and the
 * station name and bit rate from its zero-terminated header lines. A bit-rate text is chosen from
 * the header, then the channel attribute, then the sample rate. URLs are percent-encoded for the
 * network, or stripped of credentials for display. Title and station name both pass through
 * displayText, which keeps UTF-8 as is, reads other text as Windows-1252 and blanks control
 * characters. The functions keep no state and may be called in any order.
 */
#include "audio/icy.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "common/text.h"

namespace audio {

namespace {

// Stations send UTF-8, or else their own 8-bit text; Windows-1252 reads most of that.
std::string displayText(const std::string& bytes) {
    std::string text = common::isValidUtf8(bytes) ? bytes : common::codePageToUtf8(bytes, 1252);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return text;
}

// After a closing quote: the end of the block, or the next "Key=".
bool endsValue(const std::string& meta, size_t after) {
    if (after >= meta.size()) return true;
    size_t k = after;
    while (k < meta.size() && std::isalpha(static_cast<unsigned char>(meta[k]))) ++k;
    // True only for at least one letter followed by "="; for "A';StreamUrl=''" the scan after "';"
    // reaches "=", but for "It';s'" it stops at "'".
    return k > after && k < meta.size() && meta[k] == '=';
}

}  // namespace

std::optional<std::string> ParseStreamTitle(const std::string& meta) {
    static const std::string key = "StreamTitle=";
    size_t at = meta.find(key);
    if (at == std::string::npos) return std::nullopt;
    size_t begin = at + key.size();
    if (begin < meta.size() && meta[begin] == '\'') {
        ++begin;
        // The closing quote is the one followed by ";" and then the end or the
        // next field; a title may hold both characters itself.
        for (size_t q = meta.find("';", begin); q != std::string::npos; q = meta.find("';", q + 1))
            if (endsValue(meta, q + 2)) return displayText(meta.substr(begin, q - begin));
        // No "';" ended the value: take up to the last quote after the opening one; for
        // "StreamTitle='abc" the last quote is the opening one, so all of "abc" is kept.
        size_t last = meta.rfind('\'');
        size_t end = last != std::string::npos && last >= begin ? last : meta.size();
        return displayText(meta.substr(begin, end - begin));
    }
    size_t end = meta.find(';', begin);
    return displayText(meta.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
}

TRadioHeaders ParseRadioHeaders(const char* block) {
    TRadioHeaders h;
    // Each line is skipped past its terminator; an empty line stops the loop.
    for (const char* p = block; p && *p; p += std::strlen(p) + 1) {
        if (std::strncmp(p, "icy-name:", 9) == 0) h.StationName = displayText(p + 9);
        else if (std::strncmp(p, "icy-br:", 7) == 0) h.Bitrate = p + 7;
    }
    return h;
}

std::string RadioBitrateText(const std::string& header, std::optional<float> attribute, std::optional<uint32_t> rate) {
    std::string text = header;
    if (text.empty() || text == "0") {
        text = "128";
        // Only a finite value in [0, 1e6) counts; 127.6 rounds to "128".
        if (attribute && std::isfinite(*attribute) && *attribute >= 0 && *attribute < 1e6f) {
            text = std::to_string(std::lround(*attribute));
        } else if (rate) {
            uint32_t r = *rate;
            // 44100 gives "128"; a rate below 11025, such as 8000, also gives "128".
            text = r >= 48000   ? "192"
                   : r >= 44100 ? "128"
                   : r >= 32000 ? "96"
                   : r >= 22050 ? "64"
                   : r >= 11025 ? "32"
                                : "128";
        }
    }
    // An attribute such as 0.3 rounds to "0", which is replaced here.
    if (text.empty() || text == "0") text = "128";
    return text;
}

std::string EncodeStreamUrl(const std::string& url) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (unsigned char c : url) {
        // A space becomes "%20" and the byte 0xC3 becomes "%C3".
        if (c <= 0x20 || c >= 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string UrlWithoutCredentials(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    // The authority ends at the first "/", "?" or "#"; a "@" before that ends the credentials.
    size_t host = scheme + 3, end = url.find_first_of("/?#", host);
    size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < host) return url;
    return url.substr(0, host) + url.substr(at + 1);
}

}  // namespace audio
