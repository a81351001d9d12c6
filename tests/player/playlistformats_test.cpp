/*
 * Tests reading and writing playlists: ParsePls and ParseXspf turn text into rows of location,
 * title and length (m:ss), resolving relative locations against the playlist's folder; SaveList
 * and ExportPlaylist write a grid that ReadPlaylistFile must read back unchanged; and an outside
 * playlist library, driven by a Python script, must read our PLS and XSPF files and write files we
 * read. Grids in the round-trip tests live in GridHost on a test application.
 */
#include "player/playlistformats.h"

#include <gtest/gtest.h>

#include "common/files.h"
#include "kit/fakes.h"
#include "player/gridhost.h"
#include "player/m3u.h"
#include "player/mediafiles.h"
#include "support/files.h"
#include "support/process.h"
#include "support/tempdir.h"

using player::TNewRow;
using testenv::Rows;

namespace {

TEST(PlaylistFormats, PlsEntriesWithTheirTitlesAndLengths) {
    const std::string text =
        "[playlist]\r\nNumberOfEntries=6\r\n"
        "File2=http://radio.example:8000/live\r\nTitle2=Radio One\r\nLength2=-1\r\n"
        "file1=sub\\Song.mp3\r\ntitle1=Artist - Song\r\nlength1=185\r\n"
        "File3=file:///music/a%20b.flac\r\n"
        "File4=/music/abs.ogg\r\nLength4=61\r\n"
        "File5=../up/x.wav\r\n"
        "Title6=an entry without a file\r\n"
        "File7=/music/album.flac#t=60,120.5\r\nTitle7=Track\r\nVersion=2\r\n";
    // Rows come out in entry-number order, not text order, and keys match in any case. Backslashes
    // become slashes and "../" is folded; file URLs are decoded, a #t fragment stays in the
    // location, and a missing title falls back to the file name. Length -1 shows 0:00, 185 shows
    // 3:05, 61 shows 1:01. Entry 6, having no file, is dropped; File7 is read although
    // NumberOfEntries says 6.
    EXPECT_EQ(player::ParsePls(text, "/lists/"), (std::vector<TNewRow>{
                                                     {"/lists/sub/Song.mp3", "Artist - Song", "3:05"},
                                                     {"http://radio.example:8000/live", "Radio One", "0:00"},
                                                     {"/music/a b.flac", "a b.flac", "0:00"},
                                                     {"/music/abs.ogg", "abs.ogg", "1:01"},
                                                     {"/up/x.wav", "x.wav", "0:00"},
                                                     {"/music/album.flac#t=60,120.5", "Track", "0:00"},
                                                 }));
    // Without a [playlist] section nothing is read, whatever keys follow.
    EXPECT_TRUE(player::ParsePls("not a playlist\n==\nFile=x\nFilex=y", "/").empty());
}

TEST(PlaylistFormats, XspfTracksWithEntitiesAndRelativeLocations) {
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<playlist version="1" xmlns="http://xspf.org/ns/0/">
  <title>Not a track</title>
  <trackList>
    <track><location>file:///music/a%20%26%20b.mp3</location><creator>AC&#x2F;DC</creator>
      <title>Rock &amp; Roll</title><duration>185000</duration></track>
    <track>
      <location>sub/caf%C3%A9.flac</location>
      <title><![CDATA[Café <live>]]></title>
    </track>
    <track><title>no location</title></track>
    <track><location>http://radio.example/live</location><duration>x</duration></track>
    <xspf:track><xspf:location>/abs/one.ogg</xspf:location></xspf:track>
  </trackList>
</playlist>)";
    // Only tracks count, so the playlist's own title is ignored. Entities and percent escapes are
    // decoded, a creator is joined as "creator - title", and a duration of 185000 ms gives 3:05.
    // CDATA is taken as written; a track without a location is dropped; a duration that is not a
    // number shows 0:00; a stream's fallback title is its last path segment; the xspf: prefix is
    // accepted.
    EXPECT_EQ(player::ParseXspf(text, "/lists/"), (std::vector<TNewRow>{
                                                      {"/music/a & b.mp3", "AC/DC - Rock & Roll", "3:05"},
                                                      {"/lists/sub/café.flac", "Café <live>", "0:00"},
                                                      {"http://radio.example/live", "live", "0:00"},
                                                      {"/abs/one.ogg", "one.ogg", "0:00"},
                                                  }));
    // A location that would hold a line break or another control character,
    // as written or once decoded, names no file: the entry is left out.
    const std::string controls =
        "<trackList><track><location>a\nb.mp3</location></track>"
        "<track><location>file:///a%0Ab.mp3</location></track>"
        "<track><location>c%09d.mp3</location></track>"
        "<track><location>ok.mp3</location></track></trackList>";
    EXPECT_EQ(player::ParseXspf(controls, "/l/"), (std::vector<TNewRow>{{"/l/ok.mp3", "ok.mp3", "0:00"}}));
    // PLS follows the same rule: the entry whose decoded location holds a carriage return is
    // dropped.
    EXPECT_EQ(player::ParsePls("[playlist]\nFile1=file:///x%0D.mp3\nFile2=y.mp3\n", "/l/"),
              (std::vector<TNewRow>{{"/l/y.mp3", "y.mp3", "0:00"}}));
    // Empty, truncated, self-closing and badly escaped input, such as a surrogate code point, an
    // out-of-range reference or an unknown entity, must parse without throwing.
    for (const char* broken : {"", "<playlist>", "<trackList><track><location>x", "<trackList><track/></trackList>",
                               "<trackList><track><location>&#xD800;&#99999999;&bogus;</location></track>"})
        EXPECT_NO_THROW(player::ParseXspf(broken, "/")) << broken;
}

// What the player writes it reads back as the same rows: files, tracks of an
// album image, streams, titles with markup and line-break characters.
TEST(PlaylistFormats, ExportedPlaylistsReadBackAsTheSameRows) {
    ui::TestApplication t;
    testenv::GridHost host(t.app);
    testenv::TempDir dir;
    // The rows cover markup and quotes in titles, album-image tracks as #t fragments, a URL whose
    // query holds '&', Cyrillic text and a length of 62:05, which stays in minutes.
    const Rows rows = {
        {"0001", "Artist - Song & <More>", "3:05", dir.path + "a b/song #1.mp3"},
        {"0002", "Band - One", "4:00", dir.path + "album.flac#t=0,240"},
        {"0003", "Band - Two", "0:00", dir.path + "album.flac#t=240.013333"},
        {"0004", "Radio \"One\" FM", "0:00", "http://radio.example:8000/live?x=1&y=2"},
        {"0005", "Кино - Группа крови", "62:05", dir.path + "кино.ogg"},
    };
    testenv::setRows(host.Grid, rows);
    host.Grid.InsertRow(5, {"0006", "", "0:01", "/no/title.mp3"});  // left out, as M3U leaves it

    for (const char* name : {"out.pls", "out.xspf", "out.m3u"}) {
        SCOPED_TRACE(name);
        std::string path = dir.at(name);
        // Names IsPlaylistFile accepts, such as the M3U one, go through SaveList; the others go
        // through ExportPlaylist with the title "Mine".
        if (player::IsPlaylistFile(path)) ASSERT_TRUE(player::SaveList(path, host.Grid));
        else ASSERT_TRUE(player::ExportPlaylist(path, host.Grid, "Mine"));
        testenv::GridHost back(t.app);
        ASSERT_TRUE(player::ReadPlaylistFile(path, back.Grid));
        EXPECT_EQ(testenv::rowsOf(back.Grid), rows);
    }
    // ExportPlaylist fails for an extension it does not write and for a folder that does not
    // exist, and the .txt attempt leaves no file.
    EXPECT_FALSE(player::ExportPlaylist(dir.at("out.txt"), host.Grid, ""));
    EXPECT_FALSE(player::ExportPlaylist(dir.at("missing/out.pls"), host.Grid, ""));
    EXPECT_FALSE(common::fileExists(dir.at("out.txt")));
}

// Another program's playlist library (Debian's GNOME playlist parser, through
// its Python binding) writes PLS and XSPF files that we read, and reads ours.
TEST(PlaylistFormats, AnotherProgramReadsAndWritesTheSameEntries) {
    testenv::TempDir dir;
    // In write mode the script saves two entries, a file URI and a stream, as w.pls and w.xspf in
    // the folder it is given; in read mode it prints each entry as "uri|title", turning plain
    // paths into file URIs so that both formats print alike.
    const std::string script = dir.file("pl.py", R"(import sys, gi
gi.require_version('TotemPlParser', '1.0')
from gi.repository import TotemPlParser, Gio
parser = TotemPlParser.Parser()
if sys.argv[1] == 'write':
    playlist = TotemPlParser.Playlist()
    for uri, title in [(sys.argv[3], 'Ä & <b>'), ('http://radio.example/live', 'Radio')]:
        it = playlist.append()
        playlist.set_value(it, TotemPlParser.PARSER_FIELD_URI, uri)
        playlist.set_value(it, TotemPlParser.PARSER_FIELD_TITLE, title)
    for kind, name in [(TotemPlParser.ParserType.PLS, 'w.pls'), (TotemPlParser.ParserType.XSPF, 'w.xspf')]:
        assert parser.save(playlist, Gio.File.new_for_path(sys.argv[2] + name), 'T', kind)
else:
    # It gives the absolute paths of a PLS file as paths: as URIs they compare.
    as_uri = lambda uri: uri if '://' in uri else Gio.File.new_for_path(uri).get_uri()
    parser.connect('entry-parsed', lambda p, uri, meta: print(as_uri(uri) + '|' + meta.get('title', '')))
    assert parser.parse(Gio.File.new_for_path(sys.argv[2]).get_uri(), False) == TotemPlParser.ParserResult.SUCCESS
)");
    const std::string python = "/usr/bin/python3 " + testenv::shellQuote(script) + " ";
    std::string song = dir.file("music/a b.mp3", "x");
    // The file is passed as a URI with %20; ReadPlsOrXspf must decode it back to the plain path.
    // The outside library writes no lengths, so both rows expect 0:00.
    testenv::Output wrote = testenv::run(python + "write " + testenv::shellQuote(dir.path) + " " +
                                         testenv::shellQuote("file://" + dir.path + "music/a%20b.mp3"));
    ASSERT_EQ(wrote.status, 0) << wrote.err;
    const std::vector<TNewRow> expected = {{song, "Ä & <b>", "0:00"}, {"http://radio.example/live", "Radio", "0:00"}};
    for (const char* name : {"w.pls", "w.xspf"}) {
        auto read = player::ReadPlsOrXspf(dir.at(name));
        ASSERT_TRUE(read) << name;
        EXPECT_EQ(*read, expected) << name << "\n" << testenv::readFile(dir.at(name));
    }

    ui::TestApplication t;
    testenv::GridHost host(t.app);
    testenv::setRows(host.Grid,
                     {{"0001", "Ä & <b>", "3:05", song}, {"0002", "Radio", "0:00", "http://radio.example/live"}});
    // Our exports must give the outside library the same encoded file URI and both titles
    // unchanged; the 3:05 length is not part of its output.
    for (const char* name : {"ours.pls", "ours.xspf"}) {
        ASSERT_TRUE(player::ExportPlaylist(dir.at(name), host.Grid, "Ours"));
        testenv::Output parsed = testenv::run(python + "read " + testenv::shellQuote(dir.at(name)));
        ASSERT_EQ(parsed.status, 0) << parsed.err;
        EXPECT_EQ(parsed.out, "file://" + dir.path + "music/a%20b.mp3|Ä & <b>\nhttp://radio.example/live|Radio\n")
            << name;
    }
}

}  // namespace
