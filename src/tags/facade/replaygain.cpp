/*
 * Collects ReplayGain track and album gains and peaks from a file's tags, and parses and formats
 * their text forms. For Opus the R128 fields come first, then REPLAYGAIN_* text fields fill what
 * is still empty, then ID3v2 RVA2 frames fill any gain left. Each unusable value is logged as a
 * warning and left empty, and gains beyond kReplayGainLimit or peaks outside the peak limit count
 * as unusable.
 */
#include "tags/facade/replaygain.h"

#include "common/log.h"
#include "common/text.h"
#include "tags/facade/tagslibrary.h"
#include "tags/id3v2/id3v2library.h"
#include "tags/ogg/oggvorbisandopustaglibrary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tags {

namespace {

constexpr const char* kLog = "tags.replaygain";

// Spaces and tabs go at both ends, NULs only at the end.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// The whole text as a number; a leading "+" is allowed, nothing else around it.
template <typename T>
std::optional<T> Number(std::string_view s) {
    // from_chars takes no '+', so one is stripped; "+-5" is refused rather than read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    T value{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<double> InRange(double gain) {
    if (!std::isfinite(gain) || std::fabs(gain) > kReplayGainLimit) return std::nullopt;
    return gain;
}

// A member pointer lets one loop fill all four fields.
struct TField {
    const char* Name;
    std::optional<double> TReplayGain::*Member;
    bool Peak;
};
constexpr TField kFields[] = {
    {"REPLAYGAIN_TRACK_GAIN", &TReplayGain::TrackGain, false},
    {"REPLAYGAIN_TRACK_PEAK", &TReplayGain::TrackPeak, true},
    {"REPLAYGAIN_ALBUM_GAIN", &TReplayGain::AlbumGain, false},
    {"REPLAYGAIN_ALBUM_PEAK", &TReplayGain::AlbumPeak, true},
};

// Streams without a file name are logged as "(stream)".
void Refused(const TTags& tags, std::string_view name, std::string_view value) {
    common::log::warn(kLog, tags.FileName.empty() ? std::string("(stream)") : tags.FileName, ": ", name, " \"", value,
                      "\" is not a usable value: ignored");
}

// RVA2: an identification ("track", "album"), then per channel its type (1 is
// the master volume), the adjustment in 1/512 dB (signed, big-endian), the
// bits of the peak and the peak, left out when the bits are 0.
void ReadRVA2(const TTags& tags, TReplayGain& rg) {
    const TID3v2Tag* id3 = tags.ID3v2();
    if (!id3 || !id3->Loaded) return;
    for (int64_t i = 0; i < id3->FrameCount(); ++i) {
        const TID3v2Frame* frame = id3->Frame(i);
        if (frame->IDString() != "RVA2") continue;
        const std::string& d = frame->Data();
        const size_t nul = d.find('\0');
        if (nul == std::string::npos) continue;
        const std::string id = common::asciiUpper(std::string_view(d).substr(0, nul));
        const bool album = id == "ALBUM";
        if (!album && id != "TRACK") continue;
        std::optional<double>& gain = album ? rg.AlbumGain : rg.TrackGain;
        std::optional<double>& peak = album ? rg.AlbumPeak : rg.TrackPeak;
        if (gain) continue;  // a text field or an earlier frame has it
        // Each channel record is four header bytes plus its peak bytes; only the first master
        // volume channel is used, e.g. adjustment 0xFC00 is -1024, giving -2.0 dB.
        for (size_t p = nul + 1; p + 4 <= d.size();) {
            const auto type = static_cast<uint8_t>(d[p]);
            const auto adjustment = static_cast<int16_t>(
                static_cast<uint16_t>(static_cast<uint8_t>(d[p + 1]) << 8 | static_cast<uint8_t>(d[p + 2])));
            const unsigned bits = static_cast<uint8_t>(d[p + 3]);
            // Peak bits round up to whole bytes: 12 bits take 2 bytes.
            const size_t bytes = (bits + 7) / 8;
            if (p + 4 + bytes > d.size()) break;
            if (type == 1) {
                char text[32];
                std::snprintf(text, sizeof text, "%.4f dB", adjustment / 512.0);
                if ((gain = InRange(adjustment / 512.0))) {
                    if (bits > 0 && bits <= 32) {
                        uint64_t value = 0;
                        for (size_t k = 0; k < bytes; ++k) value = value << 8 | static_cast<uint8_t>(d[p + 4 + k]);
                        // Padding bits are shifted off and the value scaled by 2^(bits-1): 16 bits
                        // holding 0x4000 give 16384 / 32768 = 0.5.
                        value >>= bytes * 8 - bits;
                        const double level =
                            static_cast<double>(value) / static_cast<double>(uint64_t{1} << (bits - 1));
                        if (level > 0 && level <= kReplayGainPeakLimit) peak = level;
                        else Refused(tags, "RVA2 peak", std::to_string(level));
                    }
                } else {
                    Refused(tags, "RVA2 " + id, text);
                }
                break;
            }
            p += 4 + bytes;
        }
    }
}

}  // namespace

std::optional<double> ParseReplayGainGain(std::string_view text) {
    std::string_view s = Trimmed(text);
    // The "dB" suffix is required in any case: " -6.5 db " gives -6.5.
    if (s.size() < 2 || common::asciiUpper(s.substr(s.size() - 2)) != "DB") return std::nullopt;
    s = Trimmed(s.substr(0, s.size() - 2));
    std::optional<double> gain = Number<double>(s);
    return gain ? InRange(*gain) : std::nullopt;
}

std::optional<double> ParseReplayGainPeak(std::string_view text) {
    std::optional<double> peak = Number<double>(Trimmed(text));
    if (!peak || !std::isfinite(*peak) || *peak <= 0 || *peak > kReplayGainPeakLimit) return std::nullopt;
    return peak;
}

std::optional<double> ParseR128Gain(std::string_view text) {
    std::optional<int> q78 = Number<int>(Trimmed(text));
    // The value is signed Q7.8: -512 gives -2.0 plus kR128ToReplayGain.
    if (!q78 || *q78 < -32768 || *q78 > 32767) return std::nullopt;
    return InRange(*q78 / 256.0 + kR128ToReplayGain);
}

std::string FormatReplayGainGain(double gain) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dB", gain);
    // No "-0.00 dB".
    return std::string(text) == "-0.00 dB" ? "0.00 dB" : text;
}

std::string FormatReplayGainPeak(double peak) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", peak);
    return text;
}

std::string FormatR128Gain(double replayGain) {
    // The inverse of ParseR128Gain, rounded and clamped to the 16-bit range.
    const double q78 = std::round((replayGain - kR128ToReplayGain) * 256);
    return std::to_string(static_cast<int>(std::clamp(q78, -32768.0, 32767.0)));
}

TReplayGain ReadReplayGain(const TTags& tags) {
    TReplayGain rg;
    // Opus keeps its gains in R128 fields; REPLAYGAIN_* ones, which some
    // taggers add all the same, count only where those are missing.
    const TOpusTag* ogg = tags.Ogg();
    if (ogg && ogg->Format == ofOpus) {
        // The header gain is Q7.8 in dB and is recorded only when non-zero.
        if (ogg->Info.OpusParameters.OutputGain != 0) rg.OpusOutputGain = ogg->Info.OpusParameters.OutputGain / 256.0;
        const std::pair<const char*, std::optional<double> TReplayGain::*> r128[] = {
            {"R128_TRACK_GAIN", &TReplayGain::TrackGain}, {"R128_ALBUM_GAIN", &TReplayGain::AlbumGain}};
        for (auto [name, member] : r128) {
            if (!tags.Tag(name)) continue;
            const std::string value = tags.GetText(name);
            if (!(rg.*member = ParseR128Gain(value))) Refused(tags, name, value);
        }
    }
    for (const TField& f : kFields) {
        // A field already filled from R128, or absent from the tags, is skipped.
        if (rg.*f.Member || !tags.Tag(f.Name)) continue;
        const std::string value = tags.GetText(f.Name);
        rg.*f.Member = f.Peak ? ParseReplayGainPeak(value) : ParseReplayGainGain(value);
        if (!(rg.*f.Member)) Refused(tags, f.Name, value);
    }
    ReadRVA2(tags, rg);
    return rg;
}

}  // namespace tags
