/*
 * Reads PLS and XSPF playlists into rows and writes grid rows back out in either format, passing
 * M3U to the M3U code. Reading runs a size check, reads the whole file, applies
 * DecodePlaylistText, then runs ParsePls or ParseXspf. Each entry's location goes through resolve,
 * which keeps stream URLs as written, turns file URLs and relative paths into normalised paths
 * against the playlist's folder, and returns nothing for text with control characters, so that
 * entry is skipped. The XML side is a small string scanner that finds elements by local name.
 * Writing picks the format by extension, skips rows without a title or location, and saves
 * atomically.
 */
#include "player/playlistformats.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>

#include "app/numbers.h"
#include "common/files.h"
#include "common/fileurl.h"
#include "common/log.h"
#include "common/text.h"
#include "player/duration.h"
#include "player/m3u.h"
#include "player/mediafiles.h"
#include "player/playlistfolder.h"
#include "player/radio.h"

namespace player {

namespace {

constexpr const char* kLog = "player.playlist";
// 64u << 20 bytes is 64 MiB.
constexpr size_t kMaxPlaylistBytes = 64u << 20;

bool isUrl(std::string_view s) {
    // A scheme of two letters or more: "C:" is a drive, not a scheme.
    size_t colon = s.find("://");
    if (colon == std::string_view::npos || colon < 2) return false;
    return std::all_of(s.begin(), s.begin() + colon, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

std::string percentDecode(std::string_view s) {
    std::string out;
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        int h = s[i] == '%' && i + 2 < s.size() ? hex(s[i + 1]) : -1;
        int l = h >= 0 ? hex(s[i + 2]) : -1;
        // "%00" stays as written, so decoding never makes a NUL byte; any other escape, such as
        // "%2F", becomes its byte.
        if (l >= 0 && (h | l) != 0) {
            out.push_back(static_cast<char>(h * 16 + l));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// What a playlist names, as a row's location. A track's "#t=" fragment
// stays with the file it belongs to.
// No location holds a control character: a line break would split the
// playlist row it is saved in.
bool plainText(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string resolve(std::string_view raw, const std::string& folder, bool uri) {
    std::string text(common::trim(raw));
    if (text.empty() || !plainText(text)) return {};
    std::string fragment;
    // The last "#t=" splits the text: "/m/a.flac#t=10" gives the path "/m/a.flac" and the fragment
    // "#t=10". Stream URLs keep theirs as part of the address.
    if (size_t at = text.rfind("#t="); at != std::string::npos && !IsStreamUrl(text)) {
        fragment = text.substr(at);
        text.resize(at);
    }
    std::string path;
    // An empty result from FileUrlPath drops the entry.
    if (common::startsWithNoCase(text, "file:")) {
        path = common::FileUrlPath(text);
        if (path.empty()) return {};
    } else if (isUrl(text)) {
        return text + fragment;  // a stream, as written
    } else {
        // Only XSPF (uri true) percent-decodes plain paths; PLS paths are taken literally.
        // Backslashes become slashes, so "sub\a.mp3" under the folder "/p/" gives "/p/sub/a.mp3".
        path = uri ? percentDecode(text) : text;
        std::replace(path.begin(), path.end(), '\\', '/');
        // A drive-letter path such as "C:/m/a.mp3" counts as absolute and is not joined to the
        // folder.
        bool windowsAbsolute = path.size() > 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
        if (!path.starts_with('/') && !windowsAbsolute)
            path = std::filesystem::path(folder + path).lexically_normal().string();
    }
    // Checked again because decoding "%0A" would give a line break.
    return plainText(path) ? path + fragment : std::string();  // decoding can make one
}

TNewRow makeRow(std::string location, std::string title, int seconds) {
    // The title falls back to the location's file name, then to the whole location; a length of 0
    // or less shows as "0:00".
    if (title.empty()) title = LocationFileName(location);
    if (title.empty()) title = location;
    return {std::move(location), std::move(title), seconds > 0 ? SecondsToDuration(seconds) : "0:00"};
}

// --- XML, as much of it as playlists use -------------------------------------

std::string xmlText(std::string_view s) {
    // Drops markup, copies CDATA content raw, and decodes the five named entities and numeric
    // references. An unknown name such as "&nbsp;" stays as written; a numeric reference that is
    // 0, a surrogate, above U+10FFFF or followed by stray characters is dropped.
    std::string out;
    for (size_t i = 0; i < s.size();) {
        if (s.substr(i).starts_with("<![CDATA[")) {
            size_t end = s.find("]]>", i + 9);
            if (end == std::string_view::npos) end = s.size();
            out.append(s.substr(i + 9, end - i - 9));
            // A CDATA section with no end takes the rest of the text.
            i = end == s.size() ? end : end + 3;
            continue;
        }
        if (s[i] == '<') {  // a comment or markup inside the text
            size_t end = s.find('>', i);
            i = end == std::string_view::npos ? s.size() : end + 1;
            continue;
        }
        if (s[i] != '&') {
            out.push_back(s[i++]);
            continue;
        }
        size_t semi = s.find(';', i);
        // An '&' with no ';' within the next 10 characters is kept as a plain character.
        if (semi == std::string_view::npos || semi - i > 10) {
            out.push_back(s[i++]);
            continue;
        }
        std::string_view name = s.substr(i + 1, semi - i - 1);
        static const std::map<std::string_view, char> named = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        if (auto it = named.find(name); it != named.end()) {
            out.push_back(it->second);
        } else if (name.starts_with('#')) {
            bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            std::string digits(name.substr(hex ? 2 : 1));
            char* end = nullptr;
            // "&#x41;" and "&#65;" both give "A".
            unsigned long cp = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            if (cp > 0 && cp <= 0x10FFFF && end && *end == '\0' && !(cp >= 0xD800 && cp <= 0xDFFF))
                common::appendUtf8(out, static_cast<char32_t>(cp));
        } else {
            out.append(s.substr(i, semi - i + 1));
        }
        i = semi + 1;
    }
    return out;
}

std::string xmlEscape(std::string_view s) {
    std::string out;
    for (char c : s) {
        // A single quote passes unescaped because no attribute is written from this text; control
        // characters other than tab and the line breaks are dropped, not escaped.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Controls other than tab and line breaks have no place in XML 1.0.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
            out.push_back(c);
        }
    }
    return out;
}

// The position just past the start tag <name ...> at or after `from`, and the
// tag's own start; npos when there is none. Prefixed names (<x:name>) match.
size_t findStart(std::string_view doc, std::string_view name, size_t from, size_t* tagStart = nullptr) {
    // A tag name runs up to whitespace, '>' or '/'. Comments, declarations and end tags are passed
    // over as non-matching tags, and a self-closing <name/> is skipped because it has no text.
    while ((from = doc.find('<', from)) != std::string_view::npos) {
        size_t at = from + 1;
        size_t end = at;
        while (end < doc.size() && !std::isspace(static_cast<unsigned char>(doc[end])) && doc[end] != '>' &&
               doc[end] != '/')
            ++end;
        std::string_view tag = doc.substr(at, end - at);
        if (size_t colon = tag.find(':'); colon != std::string_view::npos) tag.remove_prefix(colon + 1);
        size_t close = doc.find('>', end);
        // A tag with no closing '>' ends the search.
        if (close == std::string_view::npos) return std::string_view::npos;
        if (tag == name && doc[close - 1] != '/') {
            if (tagStart) *tagStart = from;
            return close + 1;
        }
        from = close + 1;
    }
    return std::string_view::npos;
}

size_t findEnd(std::string_view doc, std::string_view name, size_t from) {
    // Returns the position of the '<' of the first matching end tag after from; same-named nesting
    // is not counted, so the first </name> closes the element.
    while ((from = doc.find("</", from)) != std::string_view::npos) {
        size_t close = doc.find('>', from);
        if (close == std::string_view::npos) return std::string_view::npos;
        std::string_view tag = common::trim(doc.substr(from + 2, close - from - 2));
        if (size_t colon = tag.find(':'); colon != std::string_view::npos) tag.remove_prefix(colon + 1);
        if (tag == name) return from;
        from = close + 1;
    }
    return std::string_view::npos;
}

// The text of the first child element `name` in `element`, if any.
std::optional<std::string> child(std::string_view element, std::string_view name) {
    // The search covers the whole element, so a deeper descendant with the name counts if it comes
    // first.
    size_t start = findStart(element, name, 0);
    if (start == std::string_view::npos) return std::nullopt;
    size_t end = findEnd(element, name, start);
    if (end == std::string_view::npos) return std::nullopt;
    return xmlText(element.substr(start, end - start));
}

// Stream URLs and other URLs go out unchanged; a track's fragment is split off before FileUrl and
// added back after it, so it is not encoded.
std::string uriOf(const std::string& location) {
    if (IsStreamUrl(location) || isUrl(location)) return location;
    std::string fragment;
    std::string file = location;
    if (auto track = ParseTrackLocation(location)) {
        file = track->file;
        fragment = location.substr(file.size());
    }
    // A relative path drops the first seven characters of FileUrl's result, giving a relative
    // reference.
    if (file.starts_with('/')) return common::FileUrl(file) + fragment;
    return common::FileUrl(file).substr(7) + fragment;  // relative, as a relative reference
}

// Line breaks in a title become spaces; a location that holds one, or an empty title or location,
// makes the row unwritable, and it is skipped.
bool writable(const ui::TStringGrid& grid, int r, std::string& title, std::string& location) {
    title = common::trimmed(grid.Cell(colTitle, r));
    location = common::trimmed(grid.Cell(colLocation, r));
    for (char& c : title)
        if (c == '\r' || c == '\n') c = ' ';
    return !title.empty() && !location.empty() && location.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

bool IsPlsFile(std::string_view path) { return common::endsWithNoCase(path, ".pls"); }
bool IsXspfFile(std::string_view path) { return common::endsWithNoCase(path, ".xspf"); }
bool IsAnyPlaylistFile(std::string_view path) { return IsPlaylistFile(path) || IsPlsFile(path) || IsXspfFile(path); }

std::vector<TNewRow> ParsePls(std::string_view text, const std::string& folder) {
    struct TEntry {
        std::string file, title;
        int length = -1;
    };
    // Keyed by the number after the field name, so rows come out in numeric order rather than file
    // order, File3 before File10, and gaps are allowed.
    std::map<int, TEntry> entries;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = common::trim(text.substr(pos, end - pos));
        pos = end + 1;
        size_t eq = line.find('=');
        // Section headers and ';' comments are ignored, so keys count wherever they appear.
        if (eq == std::string_view::npos || line.starts_with('[') || line.starts_with(';')) continue;
        // Lower-cased, so "FILE2", "file2" and "File2" are one key.
        std::string key = common::asciiLower(common::trim(line.substr(0, eq)));
        std::string_view value = common::trim(line.substr(eq + 1));
        // The field is everything before the first digit: "title12" gives the field "title" and
        // the number 12. Keys without digits, such as NumberOfEntries, are skipped.
        size_t digits = key.find_first_of("0123456789");
        if (digits == std::string::npos) continue;
        auto n = app::ParseInt(key.substr(digits));
        if (!n || *n < 0) continue;
        std::string field = key.substr(0, digits);
        if (field == "file") entries[*n].file = value;
        else if (field == "title") entries[*n].title = value;
        else if (field == "length")
            if (auto l = app::ParseInt(value)) entries[*n].length = *l;
    }
    std::vector<TNewRow> rows;
    for (auto& [n, e] : entries) {
        std::string location = resolve(e.file, folder, false);
        // An entry with a Title or Length but no usable File is dropped.
        if (location.empty()) continue;
        rows.push_back(makeRow(std::move(location), common::trimmed(e.title), e.length));
    }
    return rows;
}

std::vector<TNewRow> ParseXspf(std::string_view text, const std::string& folder) {
    std::vector<TNewRow> rows;
    // Only tracks inside trackList are read; without its end tag the rest of the document is used.
    size_t list = findStart(text, "trackList", 0);
    if (list == std::string_view::npos) return rows;
    size_t listEnd = findEnd(text, "trackList", list);
    std::string_view body = text.substr(list, listEnd == std::string_view::npos ? text.size() - list : listEnd - list);
    size_t at = 0;
    while ((at = findStart(body, "track", at)) != std::string_view::npos) {
        size_t end = findEnd(body, "track", at);
        if (end == std::string_view::npos) break;
        std::string_view track = body.substr(at, end - at);
        // The next search resumes inside this end tag, and findStart moves on to the next '<'.
        at = end + 2;
        std::optional<std::string> location = child(track, "location");
        if (!location) continue;
        std::string path = resolve(*location, folder, true);
        if (path.empty()) continue;
        std::string title = common::trimmed(child(track, "title").value_or(""));
        std::string creator = common::trimmed(child(track, "creator").value_or(""));
        // With both set, the title becomes "Artist - Title"; a creator without a title is ignored,
        // so the title falls back to the file name.
        if (!creator.empty() && !title.empty()) title = creator + " - " + title;
        int seconds = -1;
        if (auto ms = child(track, "duration")) {
            std::string digits = common::trimmed(*ms);
            // Milliseconds, digits only; fewer than 13 digits keep seconds within int. 215500
            // gives 215 (truncated).
            if (!digits.empty() && digits.size() < 13 &&
                std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                seconds = static_cast<int>(std::stoll(digits) / 1000);
        }
        rows.push_back(makeRow(std::move(path), std::move(title), seconds));
    }
    return rows;
}

std::optional<std::vector<TNewRow>> ReadPlsOrXspf(const std::string& path) {
    int64_t size = common::fileSize(path);
    // A negative size means the size could not be read.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxPlaylistBytes) {
        common::log::warn(kLog, "\"", path, "\" cannot be read as a playlist");
        return std::nullopt;
    }
    auto bytes = common::readFile(path);
    if (!bytes) {
        common::log::warn(kLog, "cannot read \"", path, "\": ", common::log::systemError(errno));
        return std::nullopt;
    }
    const std::string folder = common::extractFilePath(path);
    // The format follows the extension; any other extension gives nothing.
    if (IsPlsFile(path)) return ParsePls(DecodePlaylistText(*bytes), folder);
    if (IsXspfFile(path)) return ParseXspf(DecodePlaylistText(*bytes), folder);
    return std::nullopt;
}

bool ReadPlaylistFile(const std::string& path, ui::TStringGrid& grid) {
    // M3U files go to their own reader, which fills the grid itself.
    if (IsPlaylistFile(path)) return M3UToStringGridAdvanced(path, grid);
    auto rows = ReadPlsOrXspf(path);
    if (!rows) return false;
    const int cols = grid.ColCount();
    // One flat, row-major cell vector sized by the grid's column count; columns after the fourth
    // stay empty, and a grid with fewer columns takes only the first values.
    std::vector<std::string> cells(rows->size() * size_t(cols));
    for (size_t r = 0; r < rows->size(); ++r) {
        std::string* row = &cells[r * size_t(cols)];
        std::string number = std::to_string(r + 1);
        // Numbers count from 1 and are zero-padded to four digits: row 7 gives "0007", and 12345
        // stays as it is.
        std::string values[] = {std::string(number.size() < 4 ? 4 - number.size() : 0, '0') + number, (*rows)[r].title,
                                (*rows)[r].duration, (*rows)[r].location};
        for (int c = 0; c < cols && c < 4; ++c) row[c] = std::move(values[c]);
    }
    grid.SetContent(static_cast<int>(rows->size()), std::move(cells));
    return true;
}

bool ImportPlaylistAsM3U(const std::string& from, const std::string& to) {
    if (IsPlaylistFile(from)) return ImportPlaylistFile(from, to);
    // A grid used only to carry rows from ReadPlaylistFile to SaveList.
    ui::TStringGrid grid(nullptr, "Import", 4, 0);
    if (!ReadPlaylistFile(from, grid)) return false;
    return SaveList(to, grid);
}

std::string BuildPls(const ui::TStringGrid& grid) {
    // CRLF line ends. Entries are numbered from 1 over written rows only, so skipped rows leave no
    // gaps in File1, File2 and so on.
    std::string out = "[playlist]\r\n";
    int n = 0;
    for (int r = 0; r < grid.RowCount(); ++r) {
        std::string title, location;
        if (!writable(grid, r, title, location)) continue;
        std::string k = std::to_string(++n);
        int seconds = DurationToSeconds(common::trim(grid.Cell(colDuration, r)));
        out += "File" + k + "=" + location + "\r\n";
        out += "Title" + k + "=" + title + "\r\n";
        // A duration of 0, or one that cannot be read, is written as -1.
        out += "Length" + k + "=" + std::to_string(seconds > 0 ? seconds : -1) + "\r\n";
    }
    out += "NumberOfEntries=" + std::to_string(n) + "\r\nVersion=2\r\n";
    return out;
}

std::string BuildXspf(const ui::TStringGrid& grid, const std::string& title) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" "
        "xmlns=\"http://xspf.org/ns/0/\">\n";
    if (!title.empty()) out += "  <title>" + xmlEscape(title) + "</title>\n";
    out += "  <trackList>\n";
    for (int r = 0; r < grid.RowCount(); ++r) {
        std::string name, location;
        if (!writable(grid, r, name, location)) continue;
        out += "    <track>\n      <location>" + xmlEscape(uriOf(location)) + "</location>\n";
        out += "      <title>" + xmlEscape(name) + "</title>\n";
        // Widened before multiplying, so a long duration cannot overflow int; no duration element
        // for 0.
        if (int seconds = DurationToSeconds(common::trim(grid.Cell(colDuration, r))); seconds > 0)
            out += "      <duration>" + std::to_string(int64_t(seconds) * 1000) + "</duration>\n";
        out += "    </track>\n";
    }
    out += "  </trackList>\n</playlist>\n";
    return out;
}

bool ExportPlaylist(const std::string& path, const ui::TStringGrid& grid, const std::string& title) {
    std::string text;
    if (IsPlsFile(path)) text = BuildPls(grid);
    else if (IsXspfFile(path)) text = BuildXspf(grid, title);
    else return false;
    // On failure the log reports errno.
    if (common::writeFileAtomic(path, text)) return true;
    common::log::error(kLog, "cannot save \"", path, "\": ", common::log::systemError(errno));
    return false;
}

}  // namespace player
