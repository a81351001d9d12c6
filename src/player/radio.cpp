/*
 * Text helpers for radio streams: telling stream URLs by their scheme, formatting a sample rate,
 * and splitting a stream title into the labels, the tray hint and the scrolling title.
 */
#include "player/radio.h"

#include <cmath>

#include "common/text.h"

namespace player {

bool IsStreamUrl(const std::string& location) {
    return common::startsWithNoCase(location, "http://") || common::startsWithNoCase(location, "https://");
}

std::string RadioRateText(std::optional<uint32_t> rate) {
    if (!rate) return "44.1 kHz";
    if (*rate < 1000) return std::to_string(*rate) + " Hz";
    // "0.0" rounds halves away from zero: 22050 shows as 22.1.
    long tenths = std::lround(*rate / 100.0);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " kHz";
}

// Only the first " - " splits, so "A - B - C" gives artist "A" and title "B - C"; without a split,
// Year stays unset.
TRadioTexts RadioTexts(const std::string& streamTitle, const std::string& stationName) {
    TRadioTexts t;
    size_t dash = streamTitle.find(" - ");
    if (dash == std::string::npos) {
        t.Artist = streamTitle;
        t.Title = stationName;
        t.TrayHint = stationName.empty() ? streamTitle : streamTitle + " | " + stationName;
    } else {
        t.Artist = common::trimmed(streamTitle.substr(0, dash));
        t.Title = common::trimmed(streamTitle.substr(dash + 3));
        t.Year = stationName;
        t.TrayHint = t.Artist + " - " + t.Title;
        if (!stationName.empty()) t.TrayHint += " (" + stationName + ")";
    }
    t.ScrollTitle = stationName.empty() ? streamTitle : streamTitle + " | " + stationName;
    return t;
}

}  // namespace player
