// orvelin-audio: what the engine makes of a file, and an offline render of it
// through the same chain the player uses.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "audio/engine.h"
#include "audio/icy.h"
#include "audio/tool/wavwriter.h"
#include "common/text.h"

using namespace audio;

namespace {

// A zero h means no creator accepted the input. creator is the name info prints, and music is set
// only when MusicLoad succeeded.
struct Opened {
    Handle h = 0;
    std::string creator;
    bool music = false;
};

// Indexed by the AddOn value, so the names must stay in the enumeration's order up to WEBM.
const char* familyName(AddOn a) {
    static const char* names[] = {"WMA", "FLAC", "WV",  "OFR", "AAC", "AIX", "ADX", "OPUS",
                                  "AC3", "ALAC", "APE", "MPC", "SPX", "TTA", "DSD", "WEBM"};
    return names[static_cast<int>(a)];
}

// The player's trial order: the core creator, each add-on, then tracker music.
Opened open(Engine& e, const std::string& path) {
    // The first creator that returns a nonzero handle wins, so a file that several creators accept
    // is reported under the earliest one tried.
    if (Handle h = e.StreamCreateFile(path, 0, 0, UNICODE)) return {h, "StreamCreateFile", false};
    for (int i = 0; i <= static_cast<int>(AddOn::WEBM); ++i) {
        auto a = static_cast<AddOn>(i);
        if (Handle h = e.AddOnStreamCreateFile(a, path, 0, 0, UNICODE))
            return {h, std::string("AddOnStreamCreateFile(") + familyName(a) + ")", false};
    }
    if (Handle h = e.MusicLoad(path, 0, 0, UNICODE | MUSIC_PRESCAN | SAMPLE_FLOAT, 0)) return {h, "MusicLoad", true};
    return {};
}

int usage() {
    std::fprintf(stderr,
                 "usage: orvelin-audio info FILE|URL\n"
                 "       orvelin-audio render FILE OUT.wav|- [--eq g0,...,g9] [--fx chorus,echo,flanger,reverb]\n"
                 "                            [--seconds N] [--volume V]\n");
    return 2;
}

bool isUrl(const std::string& s) {
    std::string scheme = s.substr(0, s.find("://") == std::string::npos ? 0 : s.find("://") + 3);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http://" || scheme == "https://";
}

// A station: its name, bit rate and current title, as the player shows them:
// the URL sent as the player sends it, the bit rate with the player's estimate
// when the station gives none. The URL is printed without its password.
int urlInfo(Engine& e, const std::string& url) {
    e.SetConfig(CONFIG_NET_PLAYLIST, 1);
    e.SetConfig(CONFIG_NET_TIMEOUT, 10000);
    e.SetConfig(CONFIG_NET_READTIMEOUT, 10000);
    // Only the form without credentials is printed, both in errors and in the JSON; the engine
    // gets the full URL through EncodeStreamUrl.
    const std::string shown = UrlWithoutCredentials(url);
    Handle h = e.StreamCreateURL(EncodeStreamUrl(url), 0, STREAM_BLOCK | STREAM_STATUS);
    if (!h) {
        std::fprintf(stderr, "orvelin-audio: %s: %s\n", shown.c_str(), describe(Engine::ErrorGetCode()));
        return 1;
    }
    const char* headers = e.ChannelGetTags(h, TAG_ICY);
    // ICY tags are read first and the HTTP header tags are the fallback; either lookup may return
    // null.
    if (!headers) headers = e.ChannelGetTags(h, TAG_HTTP);
    TRadioHeaders station = ParseRadioHeaders(headers);
    float kbps = 0;
    std::optional<float> attribute;
    // The attribute counts only when the engine reports it and it is positive. Otherwise
    // RadioBitrateText gets nullopt, as it does for the rate when ChannelGetInfo fails.
    if (e.ChannelGetAttribute(h, ATTRIB_BITRATE, kbps) && kbps > 0) attribute = kbps;
    ChannelInfo ci;
    std::optional<uint32_t> rate;
    if (e.ChannelGetInfo(h, ci)) rate = ci.freq;
    const std::string bitrate = RadioBitrateText(station.Bitrate, attribute, rate);
    const char* meta = e.ChannelGetTags(h, TAG_META);
    std::optional<std::string> title = meta ? ParseStreamTitle(meta) : std::nullopt;
    std::printf("{\"url\": %s, \"station\": %s, \"bitrate_kbps\": %s, \"title\": %s, \"rate\": %u, \"channels\": %u}\n",
                common::jsonQuote(shown).c_str(), common::jsonQuote(station.StationName).c_str(),
                common::jsonQuote(bitrate).c_str(), title ? common::jsonQuote(*title).c_str() : "null", ci.freq,
                ci.chans);
    return 0;
}

int info(const std::string& path) {
    Engine e;
    if (!e.Init(DEVICE_OFFLINE, 44100, 0)) {
        std::fprintf(stderr, "orvelin-audio: %s\n", describe(Engine::ErrorGetCode()));
        return 1;
    }
    if (isUrl(path)) return urlInfo(e, path);
    Opened o = open(e, path);
    if (!o.h) {
        std::fprintf(stderr, "orvelin-audio: %s: no creator accepts it\n", path.c_str());
        return 1;
    }
    ChannelInfo ci;
    e.ChannelGetInfo(o.h, ci);
    // kFail64 marks an unknown length, and both length fields then print as null instead of a
    // number.
    QWord len = e.ChannelGetLength(o.h, POS_BYTE);
    std::printf(
        "{\"file\": %s, \"creator\": \"%s\", \"rate\": %u, \"channels\": %u, \"flags\": %u, "
        "\"ctype\": %u, \"length_bytes\": %s, \"length_seconds\": %s}\n",
        common::jsonQuote(path).c_str(), o.creator.c_str(), ci.freq, ci.chans, ci.flags, ci.ctype,
        len == kFail64 ? "null" : std::to_string(len).c_str(),
        len == kFail64 ? "null" : std::to_string(e.ChannelBytes2Seconds(o.h, len)).c_str());
    return 0;
}

// Appends each comma-separated item, empty ones included, and reports whether out holds anything.
// "a,,b" gives three items; an empty string gives none.
bool parseList(const std::string& s, std::vector<std::string>& out) {
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ',')) out.push_back(item);
    return !out.empty();
}

int render(int argc, char** argv) {
    std::string path = argv[2], outPath = argv[3];
    std::vector<float> eq;
    std::vector<std::string> fx;
    double seconds = -1, volume = 1;
    // Every option takes exactly one value, so an option in last place with nothing after it is a
    // usage error.
    for (int i = 4; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        std::string v = argv[++i];
        std::vector<std::string> items;
        char* end = nullptr;
        // An --eq list that does not split into exactly ten items matches no branch below and ends
        // in usage. A gain with trailing text ends there too.
        if (a == "--eq" && parseList(v, items) && items.size() == 10) {
            for (auto& g : items) {
                eq.push_back(std::strtof(g.c_str(), &end));
                if (*end) return usage();
            }
        } else if (a == "--fx" && parseList(v, fx)) {
        } else if (a == "--seconds") {
            // A negative count is refused, so only the default of -1 means no limit.
            seconds = std::strtod(v.c_str(), &end);
            if (*end || seconds < 0) return usage();
        } else if (a == "--volume") {
            volume = std::strtod(v.c_str(), &end);
            if (*end) return usage();
        } else {
            return usage();
        }
    }
    Engine e;
    if (!e.Init(DEVICE_OFFLINE, 44100, 0)) return 1;
    Opened o = open(e, path);
    if (!o.h) {
        std::fprintf(stderr, "orvelin-audio: %s: no creator accepts it\n", path.c_str());
        return 1;
    }
    // The effects in the order and with the priority the player attaches them.
    for (const std::string& name : fx) {
        // Any name other than these four maps to -1 and ends the run with exit code 2. An effect
        // the engine refuses to attach does the same.
        int type = name == "flanger"  ? FX_DX8_FLANGER
                   : name == "chorus" ? FX_DX8_CHORUS
                   : name == "echo"   ? FX_DX8_ECHO
                   : name == "reverb" ? FX_DX8_REVERB
                                      : -1;
        if (type < 0 || !e.ChannelSetFX(o.h, type, 1)) {
            std::fprintf(stderr, "orvelin-audio: unknown effect %s\n", name.c_str());
            return 2;
        }
    }
    // Centre frequencies for the ten --eq gains, matched by position: the first gain goes to 80,
    // the last to 16000.
    static const float centres[10] = {80, 170, 310, 600, 1000, 3000, 6000, 10000, 12000, 16000};
    for (size_t band = 0; band < eq.size(); ++band) {
        // Each band is a parametric EQ effect of its own, attached after the named effects, with
        // bandwidth 5.
        Handle b = e.ChannelSetFX(o.h, FX_DX8_PARAMEQ, 1);
        e.FXSetParameters(b, DX8ParamEq{centres[band], 5, eq[band]});
    }
    e.ChannelSetAttribute(o.h, ATTRIB_VOL, static_cast<float>(volume));
    e.ChannelPlay(o.h, false);

    Info di;
    e.GetInfo(di);
    const bool discard = outPath == "-";
    tool::WavWriter wav(discard ? std::string() : outPath, di.freq, 2);
    if (!discard && !wav.ok()) {
        std::fprintf(stderr, "orvelin-audio: cannot write %s\n", outPath.c_str());
        return 1;
    }
    // The limit counts frames at the device rate. For example, --seconds 2.5 at 44100 gives 110250
    // frames.
    const uint64_t limit = seconds < 0 ? UINT64_MAX : static_cast<uint64_t>(seconds * di.freq);
    std::vector<float> buf(4096 * 2);
    uint64_t done = 0;
    while (done < limit && e.ChannelIsActive(o.h) == ACTIVE_PLAYING) {
        // Blocks are 4096 frames each until the last, which is cut to what remains: 110250 frames
        // make 26 full blocks and one of 3754.
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(4096, limit - done));
        e.Render(buf.data(), n);
        if (!discard && !wav.write(buf.data(), n)) {
            std::fprintf(stderr, "orvelin-audio: write failed\n");
            return 1;
        }
        done += n;
    }
    if (!discard && !wav.finish()) {
        std::fprintf(stderr, "orvelin-audio: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // info needs exactly one argument; render needs at least the input and the output, with any
    // options after them.
    if (argc == 3 && std::strcmp(argv[1], "info") == 0) return info(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "render") == 0) return render(argc, argv);
    return usage();
}
