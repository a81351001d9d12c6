/*
 * Tests the tables and helpers that decide what the player takes: the media extensions and their
 * wildcard masks, the playlist extensions, the MIME types named in the desktop entry checked
 * against the system's shared-mime-info tables, the open-dialog filter string, and ResolveShortcut
 * following symbolic links and .desktop Link entries to files that exist. The desktop check reads
 * files outside the test's own temporary folder and skips its second half when the system table is
 * absent.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "common/files.h"
#include "player/mediafiles.h"
#include "support/files.h"
#include "support/tempdir.h"

namespace {

// The cases show that only the final extension of the file name counts: "a.mp3.txt" is not media,
// "mp3" without a dot is not, and a folder named "m.mp3" does not make its jpg one. For each case
// MatchesAnyMask on the bare name agrees with IsMediaFile.
TEST(MediaFiles, ExtensionsAndMasksIgnoreCase) {
    EXPECT_EQ(player::MediaExtensions().size(), 28u);
    EXPECT_EQ(player::MediaMasks().front(), "*.mp3");
    EXPECT_EQ(player::MediaMasks().back(), "*.m4a");
    struct Case {
        const char* name;
        bool media, playlist;
    } cases[] = {
        {"/m/a.MP3", true, false},          {"/m/a.flac", true, false},     {"/m/a.Wm", true, false},
        {"/m/a.opus", true, false},         {"/m/a.M4A", true, false},      {"/m/a.m3u8", false, true},
        {"/m/a.M3U", false, true},          {"/m/a.mp3.txt", false, false}, {"/m/mp3", false, false},
        {"/m.mp3/cover.jpg", false, false}, {"/m/a.lnk", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(player::IsMediaFile(c.name), c.media) << c.name;
        EXPECT_EQ(player::IsPlaylistFile(c.name), c.playlist) << c.name;
        EXPECT_EQ(player::MatchesAnyMask(common::extractFileName(c.name), player::MediaMasks()), c.media) << c.name;
    }
    // '*' matches any run, the empty one included (".mp3" against "*.mp3"), '?' exactly one
    // character, and the whole name must match, so "acb" fails "a*b*c". Case is ignored beyond
    // ASCII too, as the Cyrillic pair shows.
    struct Mask {
        const char* name;
        const char* mask;
        bool match;
    } masks[] = {
        {"Song.OGG", "*.ogg", true}, {"ПЕСНЯ.mp3", "песня.*", true}, {"a.mp3", "?.mp3", true},
        {"ab.mp3", "?.mp3", false},  {"a.mp3x", "*.mp3", false},     {".mp3", "*.mp3", true},
        {"a.b.c", "*.*.c", true},    {"abc", "a*b*c*", true},        {"acb", "a*b*c", false},
    };
    for (const Mask& m : masks) EXPECT_EQ(player::MatchesMask(m.name, m.mask), m.match) << m.name << " " << m.mask;
}

// The desktop entry offers the player for the types it opens, and each type
// stands for files it takes, by the desktop's own table of types.
TEST(MediaFiles, TheDesktopEntryOffersThePlayerForWhatItOpens) {
    const std::vector<std::string>& types = player::OpenableMimeTypes();
    std::string entry = testenv::readFile(ORVELIN_SOURCE_DIR "/resources/desktop/org.orvelin.Orvelin.desktop");
    size_t at = entry.find("\nMimeType=");
    ASSERT_NE(at, std::string::npos);
    // The offset 10 is the length of "\nMimeType=" (one newline plus nine characters), so line
    // holds just the value up to the next newline. It must equal the types in OpenableMimeTypes
    // order, each followed by ';'.
    std::string line = entry.substr(at + 10, entry.find('\n', at + 1) - at - 10);
    std::string joined;
    for (const std::string& t : types) joined += t + ";";
    EXPECT_EQ(line, joined);

    std::string globs = testenv::readFile("/usr/share/mime/globs2");
    std::string aliases = testenv::readFile("/usr/share/mime/aliases");
    // The skip comes after the desktop entry comparison, so that part runs even without the table.
    if (globs.empty()) GTEST_SKIP() << "no table of types here (shared-mime-info)";
    std::multimap<std::string, std::string> extensionsOf, typesOf;  // "weight:type:*.ext"
    std::istringstream globLines(globs);
    for (std::string l; std::getline(globLines, l);) {
        // a and b are the first two colons of a "weight:type:glob" line; for "50:audio/mpeg:*.mp3"
        // the type is "audio/mpeg" and the extension "mp3". Only globs starting with "*." are
        // taken; the extension ends at the next colon, or at the line's end when there is none.
        size_t a = l.find(':'), b = l.find(':', a + 1);
        if (l.empty() || l[0] == '#' || b == std::string::npos || l.compare(b + 1, 2, "*.") != 0) continue;
        std::string type = l.substr(a + 1, b - a - 1), ext = l.substr(b + 2, l.find(':', b + 1) - b - 2);
        extensionsOf.emplace(type, ext);
        typesOf.emplace(ext, type);
    }
    std::map<std::string, std::string> canonical;
    std::istringstream aliasLines(aliases);
    // Each aliases line is an alias and its canonical type, so types the entry lists under an
    // alias still find their globs.
    for (std::string alias, type; aliasLines >> alias >> type;) canonical[alias] = type;
    auto opens = [](const std::string& ext) {
        return player::IsMediaFile("a." + ext) || player::IsPlaylistFile("a." + ext);
    };
    // Each offered type must cover at least one extension the player opens as media or as a
    // playlist.
    for (const std::string& t : types) {
        std::string type = canonical.count(t) ? canonical[t] : t;
        auto [from, to] = extensionsOf.equal_range(type);
        EXPECT_TRUE(std::any_of(from, to, [&](const auto& e) { return opens(e.second); }))
            << t << ": the player takes none of its files";
    }
    // The other direction: any extension the table maps to an audio/ type must have one of its
    // types offered. MediaExtensions carry a leading dot, which substr(1) drops before the lookup.
    std::vector<std::string> extensions = {".m3u", ".m3u8"};
    for (const std::string& e : player::MediaExtensions()) extensions.push_back(e);
    for (const std::string& e : extensions) {
        auto [from, to] = typesOf.equal_range(e.substr(1));
        bool audio = false, offered = false;
        for (auto it = from; it != to; ++it) {
            audio |= it->second.rfind("audio/", 0) == 0;
            offered |= std::find(types.begin(), types.end(), it->second) != types.end();
        }
        EXPECT_TRUE(!audio || offered) << e << ": a sound file the desktop entry does not offer the player for";
    }
}

// Captions and patterns alternate between '|' separators: 36 parts are one "all formats" pair and
// 17 family pairs. When no further bar is found, substr takes the rest and the loop ends.
TEST(MediaFiles, DialogFilterListsEveryFamilyAfterAllFormats) {
    std::string filter = player::MediaFileFilter();
    std::vector<std::string> parts;
    for (size_t at = 0;;) {
        size_t bar = filter.find('|', at);
        parts.push_back(filter.substr(at, bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    ASSERT_EQ(parts.size(), 36u);
    EXPECT_EQ(parts[0], "Все форматы");
    std::string all;
    for (const auto& m : player::MediaMasks()) all += (all.empty() ? "" : ";") + m;
    EXPECT_EQ(parts[1], all);
    EXPECT_EQ(parts[2], "MPEG Audio Files (*.mp3;*.mp2;*.mp1)");
    EXPECT_EQ(parts[3], "*.mp3;*.mp2;*.mp1");
    EXPECT_EQ(parts[18], "FAAD Audio Files (.aac;*.mp4)");
    EXPECT_EQ(parts[19], "*.aac;*.mp4");  // its caption's ".aac" would match no AAC file
    EXPECT_EQ(parts[30], "True Audio Files (*.tta)");
    EXPECT_EQ(parts[34], "MPEG-4 Audio Files (*.m4a)");
    // Every family's patterns together are the first entry's (ogg and wav swap places).
    std::vector<std::string> seen;
    // Family patterns sit at odd indexes from 3. Since '<=' lets at reach the size, the piece
    // after the last ';' is taken too. Sorting both lists makes the order irrelevant, while any
    // duplicate or missing mask still makes them differ.
    for (size_t i = 3; i < parts.size(); i += 2)
        for (size_t at = 0; at <= parts[i].size();) {
            size_t semi = std::min(parts[i].find(';', at), parts[i].size());
            seen.push_back(parts[i].substr(at, semi - at));
            at = semi + 1;
        }
    std::vector<std::string> masks = player::MediaMasks();
    std::sort(seen.begin(), seen.end());
    std::sort(masks.begin(), masks.end());
    EXPECT_EQ(seen, masks);
}

// ResolveShortcut returns the final existing target, or nullopt when there is none.
TEST(MediaFiles, ShortcutsLeadToExistingTargets) {
    testenv::TempDir dir;
    std::string song = dir.file("music/Song One.mp3", "x");
    common::makeDirectories(dir.path + "music/Album");
    auto link = [&](const std::string& target, const std::string& name) {
        EXPECT_EQ(::symlink(target.c_str(), (dir.path + name).c_str()), 0) << name;
        return dir.path + name;
    };
    auto desktop = [&](const std::string& name, const std::string& body) { return dir.file(name, body); };

    EXPECT_EQ(player::ResolveShortcut(link(song, "abs.mp3")), song);
    // A relative link target is resolved against the link's own folder, not the working directory.
    EXPECT_EQ(player::ResolveShortcut(link("music/Song One.mp3", "rel.mp3")), song);
    EXPECT_EQ(player::ResolveShortcut(link(dir.path + "rel.mp3", "chain.mp3")), song);  // link to a link
    EXPECT_EQ(player::ResolveShortcut(link(dir.path + "music/Album", "album")), dir.path + "music/Album");
    EXPECT_EQ(player::ResolveShortcut(link(dir.path + "gone.mp3", "dangling.mp3")), std::nullopt);
    link(dir.path + "loop2", "loop1");
    EXPECT_EQ(player::ResolveShortcut(link(dir.path + "loop1", "loop2")), std::nullopt);

    // The file URL's %20 is decoded to a space before the target is checked.
    EXPECT_EQ(player::ResolveShortcut(desktop("a.desktop",
                                              "[Desktop Entry]\nType=Link\nName=Song\n"
                                              "URL=file://" +
                                                  dir.path + "music/Song%20One.mp3\n")),
              song);
    // The extension is matched without regard to case, CRLF line ends are accepted, and a plain
    // path works as the URL.
    EXPECT_EQ(player::ResolveShortcut(desktop("b.DESKTOP", "[Desktop Entry]\r\nType=Link\r\nURL=" + song + "\r\n")),
              song);
    const std::string notLinks[] = {
        "[Desktop Entry]\nType=Application\nExec=" + song + "\n",       // a program, not a link
        "[Other]\nType=Link\nURL=" + song + "\n",                       // outside the entry group
        "[Desktop Entry]\nType=Link\nURL=https://example.org/a.mp3\n",  // not a local file
        "[Desktop Entry]\nType=Link\nURL=file://" + dir.path + "gone.mp3\n",
        "",
    };
    for (const auto& body : notLinks)
        EXPECT_EQ(player::ResolveShortcut(desktop("c.desktop", body)), std::nullopt) << body;
    // Any other file yields nullopt, so callers can use ResolveShortcut to test for a shortcut.
    EXPECT_EQ(player::ResolveShortcut(song), std::nullopt);  // a plain file is no shortcut
    EXPECT_EQ(player::ResolveShortcut(dir.path + "missing.desktop"), std::nullopt);
}

}  // namespace
