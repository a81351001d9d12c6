/*
 * Decides which paths count as media or playlists, matches names against wildcard masks, and
 * resolves shortcuts. The one extension table feeds MediaExtensions, MediaMasks, IsMediaFile and
 * the "all" entry of the dialog filter, so a change to it reaches all of them. Mask matching walks
 * names by UTF-8 code point, so "?" stands for one character, not one byte. ResolveShortcut tries
 * a symbolic link first and a desktop link entry second, and accepts a target only if it exists as
 * a regular file or a folder.
 */
#include "player/mediafiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/files.h"
#include "common/text.h"

namespace player {

namespace {

// The classic 26, then Opus and MPEG-4 audio: the engine plays both, and a
// file the player plays but cannot add would only puzzle its user.
constexpr const char* kExtensions[] = {".mp3", ".mp2",  ".mp1", ".wav", ".ogg", ".mo3", ".it",   ".xm", ".s3m", ".mtm",
                                       ".mod", ".umx",  ".wma", ".wm",  ".ofr", ".ofs", ".flac", ".wv", ".aac", ".mp4",
                                       ".ac3", ".alac", ".ape", ".mpc", ".spx", ".tta", ".opus", ".m4a"};

// The extracted extension, dot included, is compared with each given one, ignoring case.
bool hasExtension(std::string_view path, std::initializer_list<std::string_view> exts) {
    std::string ext = common::extractFileExt(path);
    return std::any_of(exts.begin(), exts.end(), [&](std::string_view e) { return common::equalsNoCase(ext, e); });
}

// Code point by code point, ignoring case.
bool match(std::string_view name, size_t n, std::string_view mask, size_t m) {
    // n and m are byte offsets into name and mask; each decodeUtf8 call moves the offset it is
    // given past the code point it reads.
    while (m < mask.size()) {
        // A run of stars counts as one, and a trailing star matches any rest of the name,
        // including an empty one.
        if (mask[m] == '*') {
            while (m < mask.size() && mask[m] == '*') ++m;
            if (m == mask.size()) return true;
            // Tries the rest of the mask at each code point boundary from n to the end of the
            // name: "*.mp3" against "a.mp3" fails at offset 0 and succeeds at offset 1.
            for (size_t at = n; at <= name.size();) {
                if (match(name, at, mask, m)) return true;
                // At the end of the name there is nothing left to step past, so the loop has to
                // stop here.
                if (at == name.size()) break;
                common::decodeUtf8(name, at);
            }
            return false;
        }
        if (n >= name.size()) return false;
        char32_t c = common::decodeUtf8(name, n);
        char32_t want = common::decodeUtf8(mask, m);
        // "?" matches any single code point; any other character must be equal after both sides
        // are lower-cased.
        if (want != U'?' && common::toLowerCp(c) != common::toLowerCp(want)) return false;
    }
    // With the mask used up, a match needs the name used up as well, so "*.mp3" does not match
    // "a.mp3x".
    return n == name.size();
}

// Replaces each %XX with its byte, so "a%20b" gives "a b"; a '%' not followed by two hex digits
// stays as written.
std::string percentDecoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) && hex(s[i + 2])) {
            out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The target of a desktop entry "[Desktop Entry] Type=Link URL=file:///...".
std::optional<std::string> desktopLinkTarget(const std::string& path) {
    if (common::fileSize(path) > 64 * 1024) return std::nullopt;  // entries are a few lines
    auto text = common::readFile(path);
    if (!text) return std::nullopt;
    bool inEntry = false, isLink = false;
    std::string url;
    size_t pos = 0;
    // Lines are trimmed, and each section header sets inEntry, so keys count only inside a
    // [Desktop Entry] section.
    while (pos < text->size()) {
        size_t end = text->find('\n', pos);
        if (end == std::string::npos) end = text->size();
        std::string_view line = common::trim(std::string_view(*text).substr(pos, end - pos));
        pos = end + 1;
        if (line.starts_with('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        size_t eq = line.find('=');
        if (!inEntry || eq == std::string_view::npos) continue;
        std::string_view key = common::trim(line.substr(0, eq)), value = common::trim(line.substr(eq + 1));
        // A key repeated later overwrites the earlier one: the last Type and the last URL win.
        if (key == "Type") isLink = value == "Link";
        if (key == "URL") url = value;
    }
    if (!isLink) return std::nullopt;
    if (url.starts_with("file://")) {
        url = percentDecoded(url.substr(7));
        if (!url.starts_with('/')) return std::nullopt;  // file://host/... is not ours to open
    }
    // Whatever is still not an absolute path, including any other scheme, is refused; a bare
    // "/path" URL is taken as written, without decoding.
    if (!url.starts_with('/')) return std::nullopt;
    return url;
}

// A symbolic link followed to its end, relative targets taken from the
// link's own folder; nothing for a loop or a chain without end.
std::optional<std::string> symlinkTarget(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path at = path;
    bool followed = false;
    // At most 40 hops, so a loop or a longer chain runs out of hops and yields nothing.
    for (int hop = 0; hop < 40; ++hop) {
        // The first path that is not a link ends the walk: nothing if the starting path was no
        // link, otherwise the last target, whether or not it exists.
        if (!fs::is_symlink(fs::symlink_status(at, ec))) return followed ? std::optional(at.string()) : std::nullopt;
        fs::path next = fs::read_symlink(at, ec);
        if (ec) return std::nullopt;
        // A relative target is joined to the folder of the link it came from and then normalised:
        // a link /m/a pointing to ../b gives /b.
        at = (next.is_absolute() ? next : at.parent_path() / next).lexically_normal();
        followed = true;
    }
    return std::nullopt;
}

}  // namespace

const std::vector<std::string>& MediaExtensions() {
    // Built once, on the first call, from the extension table.
    static const std::vector<std::string> list(std::begin(kExtensions), std::end(kExtensions));
    return list;
}

const std::vector<std::string>& MediaMasks() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> masks;
        // "*" + ".mp3" gives "*.mp3", in table order.
        for (const char* e : kExtensions) masks.push_back(std::string("*") + e);
        return masks;
    }();
    return list;
}

bool IsMediaFile(std::string_view path) {
    std::string ext = common::extractFileExt(path);
    const auto& list = MediaExtensions();
    // A path whose extracted extension is empty is rejected before the list is searched.
    return !ext.empty() &&
           std::any_of(list.begin(), list.end(), [&](const std::string& e) { return common::equalsNoCase(ext, e); });
}

bool IsPlaylistFile(std::string_view path) { return hasExtension(path, {".m3u", ".m3u8"}); }

const std::vector<std::string>& OpenableMimeTypes() {
    // Only types whose files carry one of the extensions above: "Open with"
    // on a file the player then passes over would only puzzle its user.
    static const std::vector<std::string> list = {
        "audio/mpeg",       "audio/mp2",          "audio/x-mp2",      "audio/x-wav",       "audio/wav",
        "audio/ogg",        "audio/x-vorbis+ogg", "audio/x-flac+ogg", "audio/x-speex+ogg", "audio/x-mo3",
        "audio/x-it",       "audio/x-xm",         "audio/x-s3m",      "audio/x-mod",       "audio/x-ms-wma",
        "audio/flac",       "audio/x-flac",       "audio/x-wavpack",  "audio/aac",         "audio/x-aac",
        "audio/ac3",        "audio/x-ape",        "audio/x-musepack", "audio/x-speex",     "audio/x-tta",
        "audio/x-opus+ogg", "audio/mp4",          "audio/x-m4a",      "audio/x-mpegurl"};
    return list;
}

// Both walks start at offset 0.
bool MatchesMask(std::string_view name, std::string_view mask) { return match(name, 0, mask, 0); }

bool MatchesAnyMask(std::string_view name, const std::vector<std::string>& masks) {
    return std::any_of(masks.begin(), masks.end(), [&](const std::string& m) { return MatchesMask(name, m); });
}

std::string MediaFileFilter() {
    std::string all;
    // The masks joined with ";": "*.mp3;*.mp2;…;*.m4a".
    for (const std::string& m : MediaMasks()) all += (all.empty() ? "" : ";") + m;
    // The FAAD entry's patterns are "*.aac;*.mp4": a bare ".aac" would list no AAC file at all.
    return "Все форматы|" + all +
           "|MPEG Audio Files (*.mp3;*.mp2;*.mp1)|*.mp3;*.mp2;*.mp1"
           "|Ogg Vorbis Audio (*.ogg)|*.ogg"
           "|Microsoft Wave Audio (*.wav)|*.wav"
           "|MOD Music (*.mo3;*.it;*.xm;*.s3m;*.mtm;*.mod;*.umx)|*.mo3;*.it;*.xm;*.s3m;*.mtm;*.mod;*.umx"
           "|Windows Media Audio (*.wma;*.wm)|*.wma;*.wm"
           "|OptimFROG Audio Files (*.ofr;*.ofs)|*.ofr;*.ofs"
           "|Free Lossless Audio Files (*.flac)|*.flac"
           "|WavPack Audio Files (*.wv)|*.wv"
           "|FAAD Audio Files (.aac;*.mp4)|*.aac;*.mp4"
           "|AC3 Audio Files (*.ac3)|*.ac3"
           "|Apple Lossless Audio Files (*.alac)|*.alac"
           "|Monkeys Audio Audio Files (*.ape)|*.ape"
           "|Musepack Audio Files (*.mpc)|*.mpc"
           "|Speex Audio Files (*.spx)|*.spx"
           "|True Audio Files (*.tta)|*.tta"
           "|Opus Audio Files (*.opus)|*.opus"
           "|MPEG-4 Audio Files (*.m4a)|*.m4a";
}

// A symbolic link takes precedence; a path that cannot be followed as a link is read as a desktop
// entry only if it exists and ends in ".desktop", ignoring case.
std::optional<std::string> ResolveShortcut(const std::string& path) {
    std::optional<std::string> target = symlinkTarget(path);
    if (!target && common::endsWithNoCase(path, ".desktop") && common::fileExists(path))
        target = desktopLinkTarget(path);
    struct stat st {};
    // stat follows links, so the final target must be, or lead to, a regular file or a folder; a
    // device or a missing file gives nothing.
    if (!target || ::stat(target->c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return std::nullopt;
    return target;
}

}  // namespace player
