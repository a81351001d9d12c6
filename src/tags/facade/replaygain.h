// Loudness normalisation values of a loaded file, whichever way its tag
// format stores them: REPLAYGAIN_* text fields (Vorbis comments, APEv2, ID3v2
// TXXX, MP4 freeform items), ID3v2 RVA2 frames, and Opus's R128_* fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tags {

class TTags;

// Gains in dB against the -18 LUFS reference, peaks as linear sample values
// (1.0 = full scale). A field is empty when the file does not have it or has
// a value that cannot be trusted (see ParseReplayGainGain).
struct TReplayGain {
    std::optional<double> TrackGain, TrackPeak, AlbumGain, AlbumPeak;
    // The Opus header's output gain in dB, when not zero. Decoders apply it
    // themselves and the R128 gains are relative to it: it is for display.
    std::optional<double> OpusOutputGain;
};

inline constexpr double kReplayGainLimit = 60;  // dB either way; beyond is no real gain
inline constexpr double kReplayGainPeakLimit = 100;
// R128 gains are relative to -23 LUFS, ReplayGain's to -18.
inline constexpr double kR128ToReplayGain = 5;

// The values in the file's tags. Values that are malformed or out of range
// are left out, each with a warning in the log that names the file.
TReplayGain ReadReplayGain(const TTags& tags);

// "-6.53 dB" (the unit in any case, blanks around it allowed): the gain, or
// nothing for text that is not a number followed by "dB", a decimal comma, a
// value that is not finite or lies beyond kReplayGainLimit.
std::optional<double> ParseReplayGainGain(std::string_view text);
// "0.988547": the peak, or nothing unless it is a plain number above 0 and at
// most kReplayGainPeakLimit.
std::optional<double> ParseReplayGainPeak(std::string_view text);
// An R128 field: a whole number of 1/256 dB relative to -23 LUFS, as a gain
// against the -18 LUFS reference; the same checks as above.
std::optional<double> ParseR128Gain(std::string_view text);

// The texts written: "-6.53 dB", "0.988547", and the R128 field.
std::string FormatReplayGainGain(double gain);
std::string FormatReplayGainPeak(double peak);
std::string FormatR128Gain(double replayGain);

}  // namespace tags
