// Arbitrary bytes as a CUE sheet (its text decoded first, as read from a
// file), a PLS and an XSPF playlist, and a track location: whatever the
// parser keeps is a sane row. The first byte picks the parser, so one corpus
// seeds all of them.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/log.h"
#include "player/cuesheet.h"
#include "player/playlistformats.h"

namespace {

// An existing file for the sheets to describe, so their tracks are kept.
const std::string& Image() {
    static const std::string path = [] {
        char name[] = "/tmp/orvelin-fuzz-image-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    return path;
}

void CheckRows(const std::vector<player::TNewRow>& rows) {
    for (const player::TNewRow& r : rows)
        if (r.location.empty() || r.location.find('\n') != std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        common::log::setLevel(common::log::Level::off);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        const std::string decoded = player::DecodeCueText(text, "fuzz");
        const player::TCueSheet sheet = player::ParseCueSheet(decoded, "/nonexistent/", "fuzz", Image());
        int64_t last = -1;
        for (const player::TCueTrack& t : sheet.tracks) {
            if (t.start < 0 || (t.end >= 0 && t.end <= t.start) || t.unitsPerSecond <= 0) __builtin_trap();
            if (t.start < last) __builtin_trap();  // kept tracks never go backwards
            last = t.start;
        }
        CheckRows(player::CueRows(sheet));
        break;
    }
    case 1: CheckRows(player::ParsePls(text, "/music/")); break;
    case 2: CheckRows(player::ParseXspf(text, "/music/")); break;
    default:
        if (auto loc = player::ParseTrackLocation(text)) {
            if (!std::isfinite(loc->start) || loc->start < 0) __builtin_trap();
            // What a location says, written again, reads back the same.
            const std::string again = player::TrackLocation(loc->file, loc->start, loc->end);
            auto back = player::ParseTrackLocation(again);
            if (!back || back->file != loc->file) __builtin_trap();
        }
        break;
    }
    return 0;
}
