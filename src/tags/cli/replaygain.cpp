#include "tags/cli/replaygain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "common/text.h"
#include "tags/cli/edit.h"
#include "tags/cli/json.h"
#include "tags/cli/loudness.h"
#include "tags/facade/replaygain.h"
#include "tags/facade/tagslibrary.h"

namespace tags::cli {

namespace {

constexpr double kReference = -18;  // LUFS: what a gain of 0 dB plays at

// What to write; NaN: leave that field as it is.
struct TValues {
    double TrackGain = NAN, TrackPeak = NAN, AlbumGain = NAN, AlbumPeak = NAN;
};

void Note(const std::string& file, const std::string& what) {
    std::fprintf(stderr, "orvelin-tags: %s: %s\n", file.c_str(), what.c_str());
}

// The gain that brings `loudness` to the reference, within what a reader
// takes; nothing for silence.
std::optional<double> GainFor(double loudness, const std::string& file, const char* what) {
    if (!std::isfinite(loudness)) return std::nullopt;
    const double gain = kReference - loudness;
    if (std::fabs(gain) <= kReplayGainLimit) return gain;
    Note(file, std::string(what) + " gain of " + FormatReplayGainGain(gain) + " held to " +
                   FormatReplayGainGain(std::clamp(gain, -kReplayGainLimit, kReplayGainLimit)));
    return std::clamp(gain, -kReplayGainLimit, kReplayGainLimit);
}

bool Near(const std::optional<double>& read, double written, double tolerance) {
    return std::isnan(written) || (read && std::fabs(*read - written) <= tolerance);
}

// Writes the values into the file's own tags: R128 fields for Opus (its
// header's output gain stays as it is), REPLAYGAIN_* fields elsewhere, in
// lower case as MP4 freeform items are usually named. What is not given is
// left as it was. The file is read back to make sure its tags hold them.
bool Write(const std::string& file, const TValues& v, std::string& error) {
    TTags tags;
    int result = tags.LoadFromFile(file);
    if (result != trSuccess) return error = ErrorCodeToText(result), false;
    const int format = GetAudioFormat(file);
    auto set = [&](std::string name, double value, bool peak) {
        if (std::isnan(value)) return;
        if (format == afMP4) name = common::asciiLower(name);
        tags.SetText(name, peak ? FormatReplayGainPeak(value) : FormatReplayGainGain(value));
    };
    if (format == afOggOpus) {
        if (!std::isnan(v.TrackGain)) tags.SetText("R128_TRACK_GAIN", FormatR128Gain(v.TrackGain));
        if (!std::isnan(v.AlbumGain)) tags.SetText("R128_ALBUM_GAIN", FormatR128Gain(v.AlbumGain));
    } else {
        set("REPLAYGAIN_TRACK_GAIN", v.TrackGain, false);
        set("REPLAYGAIN_TRACK_PEAK", v.TrackPeak, true);
        set("REPLAYGAIN_ALBUM_GAIN", v.AlbumGain, false);
        set("REPLAYGAIN_ALBUM_PEAK", v.AlbumPeak, true);
    }
    result = tags.SaveToFile(file, ttAutomatic);
    // RIFF INFO has no field for them: a WAV file takes them in an ID3v2
    // chunk, as it takes any other tag of its own.
    const bool riff = format == afRIFFWAVE || format == afRF64;
    if (result == trSuccess && riff && !(tags.ID3v2Tag && tags.ID3v2Tag->Loaded()))
        result = tags.SaveToFile(file, ttID3v2);
    if (result != trSuccess) return error = ErrorCodeToText(result), false;

    TTags check;
    check.ParseCoverArts = false;
    if (check.LoadFromFile(file) != trSuccess) return error = "the saved file cannot be read back", false;
    const TReplayGain rg = ReadReplayGain(check);
    const double gainStep = format == afOggOpus ? 1 / 256.0 : 0.005;
    const bool peaks = format != afOggOpus;
    if (!Near(rg.TrackGain, v.TrackGain, gainStep) || !Near(rg.AlbumGain, v.AlbumGain, gainStep) ||
        (peaks && (!Near(rg.TrackPeak, v.TrackPeak, 1e-6) || !Near(rg.AlbumPeak, v.AlbumPeak, 1e-6))))
        return error = "the file's tags do not hold the values written", false;
    return true;
}

}  // namespace

int ReplayGainCommand(const std::vector<std::string>& args) {
    bool album = false, options = true;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (options && a == "--") options = false;
        else if (options && a == "--album") album = true;
        else if (options && a.size() > 1 && a[0] == '-') return UsageError("unknown option " + a);
        else files.push_back(a);
    }
    if (files.empty()) return UsageError("replaygain needs at least one file");

    // Every file is measured before any is written: an album's gain needs
    // them all, and a set with a file that cannot be measured is no album.
    std::vector<TLoudness> measured(files.size());
    std::vector<bool> ok(files.size());
    size_t failures = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string error;
        ok[i] = measured[i].Measure(files[i], error);
        if (!ok[i]) {
            Note(files[i], error);
            ++failures;
        }
    }
    if (album && failures > 0) {
        std::fprintf(stderr, "orvelin-tags: no file written: the album's gain needs every file of it\n");
        return 1;
    }

    std::optional<double> albumGain, albumPeak;
    double albumLoudness = -HUGE_VAL;
    if (album) {
        std::vector<const TLoudness*> parts;
        double peak = 0;
        for (const TLoudness& m : measured) {
            parts.push_back(&m);
            peak = std::max(peak, m.Peak());
        }
        albumLoudness = TLoudness::Together(parts);
        albumGain = GainFor(albumLoudness, "album", "album");
        if (peak > 0) albumPeak = peak;
        if (!albumGain) {
            std::fprintf(stderr, "orvelin-tags: no file written: the album is silent\n");
            return 1;
        }
    }

    int status = failures > 0 ? 1 : 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!ok[i]) continue;
        TValues v;
        const double loudness = measured[i].Integrated(), peak = measured[i].Peak();
        const std::optional<double> trackGain = GainFor(loudness, files[i], "track");
        if (trackGain) {
            v.TrackGain = *trackGain;
            if (peak > 0) v.TrackPeak = peak;
        } else {
            Note(files[i], "silent: no track gain");
        }
        v.AlbumGain = albumGain.value_or(NAN);
        v.AlbumPeak = albumPeak.value_or(NAN);
        std::string error;
        const bool written = (trackGain || albumGain) && Write(files[i], v, error);
        if (!written) {
            if (!error.empty()) Note(files[i], error);
            status = 1;
        }

        JsonWriter json;
        json.BeginObject().Key("file").String(files[i]).Key("loudness").Double(loudness);
        json.Key("track_gain").Double(v.TrackGain).Key("track_peak").Double(peak);
        if (album) {
            json.Key("album_loudness").Double(albumLoudness).Key("album_gain").Double(*albumGain);
            json.Key("album_peak").Double(albumPeak.value_or(0));
        }
        json.Key("written").Bool(written).EndObject();
        std::fwrite(json.Text().data(), 1, json.Text().size(), stdout);
        std::fputc('\n', stdout);
    }
    return std::fflush(stdout) == 0 ? status : 1;
}

}  // namespace tags::cli
