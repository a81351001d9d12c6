/*
 * Turns CUE sheets into playlist tracks and back. Sheet bytes are decoded to UTF-8 and parsed line
 * by line; each FILE name is resolved against the files on disk, and each track gets its start
 * and, where a later track of the same file exists, its end. A FLAC file's own sheet is read from
 * its CUESHEET comment, else from its CUESHEET block, with positions in samples. Tracks become
 * rows whose location is "file#t=start,end", and ParseTrackLocation reads that back. TCueLookup
 * keeps the last file's embedded sheet and the last folder's .cue sheets, so the rows of one album
 * share a single read.
 */
#include "player/cuesheet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "common/files.h"
#include "common/log.h"
#include "common/text.h"
#include "player/addmedia.h"
#include "player/m3u.h"
#include "player/mediafiles.h"
#include "player/radio.h"
#include "tags/flac/flaccuesheet.h"
#include "tags/flac/flactaglibrary.h"

namespace player {

namespace {

constexpr const char* kLog = "player.cue";
constexpr size_t kMaxSheetBytes = 1 << 20;  // sheets are a few kilobytes
constexpr size_t kMaxTracks = 999;
constexpr int kMaxFiles = 999;
constexpr int kMaxWarnings = 20;       // of one sheet: a file of garbage gives no flood
// Together with number() taking at most nine digits, this bounds a cue time to 6000*60*75 =
// 27,000,000 frames.
constexpr int64_t kMaxMinutes = 6000;  // 100 hours: more is no time of any image

// --- Decoding ------------------------------------------------------------------

bool looksCyrillic1251(std::string_view b) {
    // Cyrillic letters of 1251 lie at 0xC0-0xFF and come in runs; the
    // accented letters of 1252 at the same bytes stand alone among ASCII ones.
    auto letter = [](unsigned char c) { return c >= 0xC0 && c != 0xD7 && c != 0xF7; };
    // letters counts bytes from 0xC0 up, leaving out 0xD7 and 0xF7; pairs counts letters followed
    // directly by another letter.
    size_t letters = 0, pairs = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        auto c = static_cast<unsigned char>(b[i]);
        if (!letter(c)) continue;
        ++letters;
        if (i + 1 < b.size() && letter(static_cast<unsigned char>(b[i + 1]))) ++pairs;
    }
    // Cyrillic when at least half the letters start a pair: six letters in one run give 5 pairs,
    // 10 >= 6, so true; a lone accented letter gives 1 letter and 0 pairs, so false.
    return letters > 0 && pairs * 2 >= letters;
}

// --- Lines -----------------------------------------------------------------------

std::string_view trimBlank(std::string_view s) {
    // Every byte up to the space character, control bytes included, counts as blank.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// The first word and what follows it.
std::pair<std::string_view, std::string_view> splitWord(std::string_view s) {
    s = trimBlank(s);
    size_t end = 0;
    while (end < s.size() && static_cast<unsigned char>(s[end]) > ' ') ++end;
    return {s.substr(0, end), trimBlank(s.substr(end))};
}

// A text argument: the quoted part, or (quotes missing) the rest of the line;
// an unclosed quote runs to the line's end.
std::string textArgument(std::string_view s, std::string_view* after = nullptr) {
    s = trimBlank(s);
    if (after) *after = {};
    // Without a leading quote the whole trimmed rest is the text, and after stays empty.
    if (!s.starts_with('"')) return std::string(s);
    size_t close = s.find('"', 1);
    if (close == std::string_view::npos) return std::string(s.substr(1));
    if (after) *after = trimBlank(s.substr(close + 1));
    // For "Live" extra the result is Live and after is extra.
    return std::string(s.substr(1, close - 1));
}

// "FILE name TYPE": the name, quoted or not.
std::string fileArgument(std::string_view s) {
    s = trimBlank(s);
    if (s.starts_with('"')) return textArgument(s);
    // Unquoted: the last word is the type when it looks like one.
    size_t space = s.find_last_of(" \t");
    if (space != std::string_view::npos) {
        std::string_view type = s.substr(space + 1);
        bool word = !type.empty() && std::all_of(type.begin(), type.end(), [](char c) {
            return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
        });
        if (word) return std::string(trimBlank(s.substr(0, space)));
    }
    return std::string(s);
}

std::optional<int64_t> number(std::string_view s, int64_t max) {
    // Nine digits at most keeps v far inside int64_t; a sign, a blank or an empty string gives
    // nothing.
    if (s.empty() || s.size() > 9) return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v > max) return std::nullopt;
    return v;
}

// "mm:ss:ff" as CD frames.
std::optional<int64_t> cueTime(std::string_view s) {
    size_t a = s.find(':');
    size_t b = a == std::string_view::npos ? a : s.find(':', a + 1);
    // Exactly two colons are required; "3:25" or "1:2:3:4" give nothing.
    if (b == std::string_view::npos || s.find(':', b + 1) != std::string_view::npos) return std::nullopt;
    auto m = number(s.substr(0, a), kMaxMinutes);
    auto sec = number(s.substr(a + 1, b - a - 1), 59);
    auto f = number(s.substr(b + 1), 74);
    if (!m || !sec || !f) return std::nullopt;
    // "03:25:40" gives (3*60+25)*75+40 = 15415 frames.
    return (*m * 60 + *sec) * 75 + *f;
}

// The file a FILE line names: beside the sheet (a Windows path keeps only its
// name), else a file of that name in any letter case, else one of the same
// name with another media extension (a sheet written for the WAV the FLAC was
// made from). Empty when there is none.
// Folders listed once per sheet, by path.
using TListings = std::map<std::string, std::vector<std::string>>;

// A name without a leading slash is appended directly to folder, so folder must end with a
// separator.
std::string resolveFile(const std::string& folder, std::string name, TListings& listings) {
    std::replace(name.begin(), name.end(), '\\', '/');
    bool windowsAbsolute = name.size() > 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    // "C:\Music\a.wav" becomes "C:/Music/a.wav" and then just "a.wav", looked up beside the sheet.
    if (windowsAbsolute) name = common::extractFileName(name);
    if (name.empty()) return {};
    std::string path = name.starts_with('/') ? name : folder + name;
    if (common::fileExists(path)) return path;
    std::string dir = common::extractFilePath(path);
    std::string base = common::extractFileName(path);
    std::string stem = ExtractOnlyFileName(base);
    std::string byStem;
    auto listed = listings.find(dir);
    // Each folder is listed once per parse and sorted, so when several files share the stem, the
    // alphabetically first one wins.
    if (listed == listings.end()) {
        listed = listings.emplace(dir, common::listFiles(dir)).first;
        std::sort(listed->second.begin(), listed->second.end());
    }
    for (const std::string& entry : listed->second) {
        // A case-insensitive match of the whole name returns at once, even when a stem match came
        // earlier in the list.
        if (common::equalsNoCase(entry, base) && common::fileExists(dir + entry)) return dir + entry;
        if (byStem.empty() && IsMediaFile(entry) && common::equalsNoCase(ExtractOnlyFileName(entry), stem) &&
            common::fileExists(dir + entry))
            byStem = dir + entry;
    }
    return byStem;
}

std::string seconds(double s) {
    char buf[64];
    // Six decimals, then trailing zeros and a bare dot are cut: 183.4 gives "183.4", 12.0 gives
    // "12", 0 gives "0".
    std::snprintf(buf, sizeof buf, "%.6f", s);
    std::string out = buf;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

std::optional<double> parseSeconds(std::string_view s) {
    if (s.empty() || s.size() > 32) return std::nullopt;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.') return std::nullopt;
    std::string text(s);
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // More than 100 days is no track of any file.
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 0 || v > 8640000) return std::nullopt;
    return v;
}

}  // namespace

// A byte-order mark or valid UTF-8 goes to the playlist decoder; only other bytes fall back to a
// code page, with a log line.
std::string DecodeCueText(std::string_view b, std::string_view source) {
    if (b.starts_with("\xEF\xBB\xBF") || b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF") ||
        common::isValidUtf8(b))
        return DecodePlaylistText(b);
    // When the legacy code page is itself 1251 it is used without the letter test.
    int page = common::legacyCodePage() == 1251 || looksCyrillic1251(b) ? 1251 : common::legacyCodePage();
    common::log::info(kLog, "\"", source, "\" is no UTF-8: read as Windows-", page);
    return common::codePageToUtf8(b, page);
}

// Works in two passes: the first records each TRACK with its INDEX 01 and the file in force at
// that INDEX, and the second drops unusable tracks and sets ends.
TCueSheet ParseCueSheet(std::string_view text, const std::string& folder, std::string_view source,
                        const std::string& forcedFile) {
    TCueSheet sheet;
    struct TParsed {
        TCueTrack track;
        bool audio = true, started = false;
    };
    std::vector<TParsed> parsed;
    std::string file;       // of the last FILE line, resolved
    bool fileLine = false;  // a FILE line was seen
    int files = 0;
    size_t lineNo = 0, pos = 0;
    TListings listings;
    int warnings = 0;
    // The first kMaxWarnings problems are logged, the next gives one closing line, and later ones
    // are silent.
    auto note = [&](const auto&... parts) {
        if (++warnings <= kMaxWarnings) common::log::warn(kLog, "\"", source, "\"", parts...);
        if (warnings == kMaxWarnings + 1) common::log::warn(kLog, "\"", source, "\": more problems, not told");
    };
    auto warn = [&](const auto&... parts) { note(" line ", lineNo, ": ", parts...); };

    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // CRLF is taken as one line end, a lone CR or LF as one each, so line numbers match what
        // an editor shows.
        pos = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        ++lineNo;
        auto [word, rest] = splitWord(line);
        if (word.empty()) continue;
        std::string command = common::asciiUpper(word);
        // TITLE, PERFORMER and REM lines before the first TRACK belong to the album; after it,
        // TITLE and PERFORMER belong to the last track.
        TParsed* current = parsed.empty() ? nullptr : &parsed.back();

        if (command == "FILE") {
            fileLine = true;
            if (++files > kMaxFiles) {
                warn("more than ", kMaxFiles, " files: the rest is left out");
                // break ends the whole parse: no later line is read.
                break;
            }
            std::string name = fileArgument(rest);
            // A missing file leaves file empty; tracks indexed under it keep an empty file and are
            // dropped in the second pass without a further note.
            file = forcedFile.empty() ? resolveFile(folder, name, listings) : forcedFile;
            if (file.empty()) warn("the file \"", name, "\" is missing: its tracks are left out");
        } else if (command == "TRACK") {
            auto [num, type] = splitWord(rest);
            auto n = number(num, 99);
            if (!n) {
                warn("\"", num, "\" is no track number: the track is left out");
                // A placeholder that is not audio takes the INDEX lines of the broken track, so
                // they do not attach to the track before it.
                parsed.push_back({{}, false, false});
                continue;
            }
            // The count includes placeholders of broken TRACK lines.
            if (parsed.size() >= kMaxTracks) {
                warn("more than ", kMaxTracks, " tracks: the rest is left out");
                break;
            }
            TParsed t;
            t.track.number = static_cast<int>(*n);
            // Only the first word of the type is compared; a TRACK line with no type counts as
            // audio.
            t.audio = common::equalsNoCase(splitWord(type).first, "AUDIO") || type.empty();
            parsed.push_back(std::move(t));
        } else if (command == "INDEX") {
            if (!current || !current->audio) continue;
            auto [num, time] = splitWord(rest);
            auto n = number(num, 99);
            auto frames = cueTime(splitWord(time).first);
            if (!n || !frames) {
                warn("\"", trimBlank(rest), "\" is no index of a CD: left out");
                continue;
            }
            // Only INDEX 01 sets a start; a valid INDEX 00 or 02 is skipped silently.
            if (*n != 1) continue;  // the pregap (00) and subindexes do not move a track's start
            if (current->started) {
                warn("a second INDEX 01 of track ", current->track.number, ": left out");
                continue;
            }
            current->started = true;
            current->track.start = *frames;
            // The file is the one in force when INDEX 01 is read, so a FILE line between TRACK and
            // INDEX wins.
            current->track.file = file;
        } else if (command == "TITLE" || command == "PERFORMER") {
            std::string value = textArgument(rest);
            std::string& target = command == "TITLE" ? (current ? current->track.title : sheet.title)
                                                     : (current ? current->track.performer : sheet.performer);
            target = value;
        } else if (command == "REM") {
            auto [key, value] = splitWord(rest);
            // REM GENRE and REM DATE count only before the first TRACK; track-level REM lines are
            // ignored.
            if (current) continue;
            if (common::equalsNoCase(key, "GENRE")) sheet.genre = textArgument(value);
            if (common::equalsNoCase(key, "DATE")) sheet.date = textArgument(value);
        }
    }
    // An embedded sheet naming several files cannot map onto its one file; the empty track list
    // sends ReadEmbeddedCueSheet to the CUESHEET block.
    if (!forcedFile.empty() && files > 1) {
        common::log::warn(kLog, "\"", source, "\" names ", files, " files but describes one: not used");
        return sheet;
    }
    // With forcedFile and no FILE line, file stayed empty during the first pass, so started tracks
    // get forcedFile here.
    if (!fileLine && !forcedFile.empty())
        for (TParsed& p : parsed)
            if (p.started) p.track.file = forcedFile;

    // Tracks in the order of the sheet; in each file they must move forward.
    for (TParsed& p : parsed) {
        if (!p.audio) continue;
        if (!p.started) {
            if (p.track.number > 0) note(": track ", p.track.number, " has no INDEX 01: left out");
            continue;
        }
        if (p.track.file.empty()) continue;
        auto previous = std::find_if(sheet.tracks.rbegin(), sheet.tracks.rend(),
                                     [&](const TCueTrack& t) { return t.file == p.track.file; });
        // A start equal to or before the previous track of the same file drops this track; tracks
        // of other files in between do not matter.
        if (previous != sheet.tracks.rend() && previous->start >= p.track.start) {
            note(": track ", p.track.number, " starts before track ", previous->number, " ends: left out");
            continue;
        }
        // The previous track ends where this one starts: starts 0 and 15415 give track one end
        // 15415; the last track of each file keeps -1.
        if (previous != sheet.tracks.rend()) previous->end = p.track.start;
        sheet.tracks.push_back(std::move(p.track));
    }
    return sheet;
}

std::optional<TCueSheet> ReadCueSheetFile(const std::string& path) {
    int64_t size = common::fileSize(path);
    // A negative size means the file could not be queried; nothing is logged.
    if (size < 0) return std::nullopt;
    if (static_cast<uint64_t>(size) > kMaxSheetBytes) {
        common::log::warn(kLog, "\"", path, "\" is ", size, " bytes, too large for a CUE sheet: not read");
        return std::nullopt;
    }
    auto bytes = common::readFile(path);
    if (!bytes) {
        common::log::warn(kLog, "cannot read \"", path, "\"");
        return std::nullopt;
    }
    TCueSheet sheet = ParseCueSheet(DecodeCueText(*bytes, path), common::extractFilePath(path), path);
    if (sheet.tracks.empty()) {
        common::log::warn(kLog, "\"", path, "\" lists no track that can be played");
        return std::nullopt;
    }
    return sheet;
}

// Only the name's extension is checked; the comment is tried first, and a result with fewer than
// two tracks falls through to the binary block.
std::optional<TCueSheet> ReadEmbeddedCueSheet(const std::string& path) {
    if (!common::endsWithNoCase(path, ".flac")) return std::nullopt;
    tags::TFlacTag tag;
    tag.ParseCoverArts = false;
    if (tag.LoadFromFile(path) != tags::flacSuccess) return std::nullopt;
    TCueSheet sheet;
    if (std::string text = tag.GetText("CUESHEET"); !text.empty())
        sheet = ParseCueSheet(text, common::extractFilePath(path), path, path);
    if (sheet.tracks.size() < 2) {
        tags::TFlacCueSheet block;
        // A zero sample rate would make every position divide by zero in StartSeconds.
        if (!tags::GetFlacCueSheet(tag, block) || tag.FSampleRate == 0) return std::nullopt;
        sheet = TCueSheet{};
        for (const tags::TFlacCueSheetTrack& t : block.Tracks) {
            // The lead-out ends the last track; data tracks are no sound.
            bool leadOut = t.Number == 170 || t.Number == 255;
            uint64_t start = t.Offset;
            for (const tags::TFlacCueSheetIndex& i : t.Indices)
                if (i.Number == 1) start = t.Offset + i.Offset;
            // Beyond this bound the cast to int64_t is refused and the block is read no further.
            if (start > uint64_t(INT64_MAX / 2)) break;
            auto at = static_cast<int64_t>(start);
            // Every entry, data tracks and lead-out included, closes the audio track before it, so
            // an audio track ends where a data track starts.
            if (!sheet.tracks.empty() && sheet.tracks.back().end < 0) {
                if (at <= sheet.tracks.back().start) {
                    common::log::warn(kLog, "\"", path, "\": CUESHEET track ", int(t.Number),
                                      " goes backwards: the sheet is not used");
                    // Unlike the text parse, which drops one track, a backward step here rejects
                    // the whole block.
                    return std::nullopt;
                }
                sheet.tracks.back().end = at;
            }
            if (leadOut) break;
            if (!t.Audio) continue;
            TCueTrack track;
            track.number = t.Number;
            track.file = path;
            track.start = at;
            track.unitsPerSecond = tag.FSampleRate;
            char key[32];
            // Track 3 gives "CUE_TRACK03_", read with TITLE and PERFORMER appended.
            std::snprintf(key, sizeof key, "CUE_TRACK%.2d_", int(t.Number));
            track.title = tag.GetText(std::string(key) + "TITLE");
            track.performer = tag.GetText(std::string(key) + "PERFORMER");
            sheet.tracks.push_back(std::move(track));
        }
        sheet.performer = tag.GetText("ALBUMARTIST");
        if (sheet.performer.empty()) sheet.performer = tag.GetText("ARTIST");
        sheet.title = tag.GetText("ALBUM");
    }
    // These tags fill genre and date only where the sheet left them empty, on either path.
    if (sheet.genre.empty()) sheet.genre = tag.GetText("GENRE");
    if (sheet.date.empty()) sheet.date = tag.GetText("DATE");
    if (sheet.tracks.size() < 2) return std::nullopt;
    return sheet;
}

bool IsCueSheetFile(std::string_view path) { return common::endsWithNoCase(path, ".cue"); }

// --- Track locations ---------------------------------------------------------

std::string TrackLocation(const TCueTrack& track) {
    return TrackLocation(track.file, track.StartSeconds(), track.EndSeconds());
}

std::string TrackLocation(const std::string& file, double start, double end) {
    // A file "/a.flac" from 183.4 s to 412.053333 s gives "/a.flac#t=183.4,412.053333".
    std::string out = file + "#t=" + seconds(start);
    if (end >= 0) out += "," + seconds(end);
    return out;
}

std::optional<TTrackLocation> ParseTrackLocation(std::string_view location) {
    // The last "#t=" is taken, so a file name holding the same text still parses; one at position
    // 0 leaves no file.
    size_t at = location.rfind("#t=");
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    std::string_view times = location.substr(at + 3);
    size_t comma = times.find(',');
    auto start = parseSeconds(times.substr(0, comma));
    std::optional<double> end;
    if (comma != std::string_view::npos && !(end = parseSeconds(times.substr(comma + 1)))) return std::nullopt;
    // The end must lie after the start: "a.flac#t=10,5" gives nothing.
    if (!start || (end && *end <= *start)) return std::nullopt;
    std::string loc(location);
    // A stream URL, or an existing file whose whole name is the location, is no track row.
    if (IsStreamUrl(loc) || common::fileExists(loc)) return std::nullopt;
    return TTrackLocation{std::string(location.substr(0, at)), *start, end ? *end : -1};
}

std::string LocationFile(const std::string& location) {
    // Locations without a fragment skip the parse and its file check.
    if (location.find("#t=") == std::string::npos) return location;
    auto track = ParseTrackLocation(location);
    return track ? track->file : location;
}

// --- Rows --------------------------------------------------------------------

std::string CueTrackTitle(const TCueSheet& sheet, const TCueTrack& track) {
    std::string performer = common::trimmed(track.performer.empty() ? sheet.performer : track.performer);
    std::string title = common::trimmed(track.title);
    if (title.empty()) {
        char buf[32];
        // Track 7 without a title becomes "Track 07".
        std::snprintf(buf, sizeof buf, "Track %.2d", track.number);
        title = buf;
    }
    return performer.empty() ? title : performer + " - " + title;
}

std::vector<TNewRow> CueRows(const TCueSheet& sheet) {
    std::vector<TNewRow> rows;
    for (const TCueTrack& t : sheet.tracks) {
        // An open-ended track gets length 0, shown as "0:00"; a track from 0 to 15415 frames is
        // 205.5 s, shown as "3:25".
        double length = t.end < 0 ? 0 : double(t.end - t.start) / double(t.unitsPerSecond);
        rows.push_back({TrackLocation(t), CueTrackTitle(sheet, t), LengthText(length)});
    }
    return rows;
}

std::vector<TNewRow> ExpandAddedFiles(const std::vector<std::string>& files) {
    // Every sheet is read first, so a file is skipped even when its .cue comes after it in the
    // list.
    std::vector<std::optional<TCueSheet>> sheets(files.size());
    std::set<std::string> covered;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!IsCueSheetFile(files[i])) continue;
        sheets[i] = ReadCueSheetFile(files[i]);
        if (sheets[i])
            for (const TCueTrack& t : sheets[i]->tracks) covered.insert(t.file);
    }
    std::vector<TNewRow> rows;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        std::optional<TCueSheet> sheet = std::move(sheets[i]);
        if (IsCueSheetFile(file)) {
            if (!sheet) continue;
        } else if (covered.count(file)) {
            continue;
        } else {
            sheet = ReadEmbeddedCueSheet(file);
        }
        if (sheet) {
            for (TNewRow& r : CueRows(*sheet)) rows.push_back(std::move(r));
            continue;
        }
        // A file with no sheet gives one row with its name and "0:00".
        rows.push_back({file, ExtractOnlyFileName(file), "0:00"});
    }
    return rows;
}

// --- Describing a playing track ---------------------------------------------

std::optional<TCueTrackInfo> TCueLookup::Find(const std::string& location) {
    auto track = ParseTrackLocation(location);
    if (!track) return std::nullopt;
    return Find(*track);
}

std::optional<TCueTrackInfo> TCueLookup::Find(const TTrackLocation& where) {
    auto match = [&](const std::vector<TCueSheet>& sheets) -> std::optional<TCueTrackInfo> {
        for (const TCueSheet& s : sheets)
            for (const TCueTrack& t : s.tracks)
                if (t.file == where.file && std::abs(t.StartSeconds() - where.start) < 0.0005) {
                    TCueTrackInfo info;
                    info.performer = t.performer.empty() ? s.performer : t.performer;
                    // With an empty album sheet only the track's own performer can precede "Track
                    // NN".
                    info.title = t.title.empty() ? CueTrackTitle(TCueSheet{}, t) : t.title;
                    info.album = s.title;
                    info.genre = s.genre;
                    info.date = s.date;
                    return info;
                }
        return std::nullopt;
    };
    // The embedded sheet is cached per file even when there is none, so rows of a FLAC without one
    // do not read it again.
    if (!embeddedRead_ || embeddedFile_ != where.file) {
        embedded_.clear();
        if (auto s = ReadEmbeddedCueSheet(where.file)) embedded_.push_back(std::move(*s));
        embeddedFile_ = where.file;
        embeddedRead_ = true;
    }
    if (auto found = match(embedded_)) return found;
    std::string folder = common::extractFilePath(where.file);
    if (!folder_ || folder_->path != folder) {
        folder_ = TFolder{folder, {}};
        int read = 0;
        std::vector<std::string> names = common::listFiles(folder);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            // At most 64 .cue files of a folder are read, in name order; other files do not count.
            if (!IsCueSheetFile(name) || ++read > 64) continue;
            if (auto s = ReadCueSheetFile(folder + name)) folder_->sheets.push_back(std::move(*s));
        }
    }
    return match(folder_->sheets);
}

}  // namespace player
