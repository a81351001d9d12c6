/*
 * Tests cue sheet handling from parsing through to the rows added to a playlist. ParseCueSheet
 * turns sheet text into tracks whose start and end count CD frames (75 per second) and logs what
 * it drops. DecodeCueText picks a text encoding, while TrackLocation and ParseTrackLocation write
 * and read the "file#t=start,end" form that names a track inside an image. ExpandAddedFiles puts a
 * sheet's tracks in place of their image, and ReadEmbeddedCueSheet reads a sheet stored inside a
 * FLAC file. Files a sheet names must exist beside it, so tests lay out placeholder files in a
 * temporary folder first.
 */
#include "player/cuesheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/files.h"
#include "common/text.h"
#include "player/foldersearch.h"
#include "player/mediafiles.h"
#include "player/playbackmath.h"
#include "support/files.h"
#include "support/logcapture.h"
#include "support/process.h"
#include "support/tempdir.h"
#include "support/wav.h"

namespace {

using testenv::TempDir;

// A track as "number|title|performer|file|start|end", the file by its name.
std::string summary(const player::TCueTrack& t) {
    // start and end print as raw numbers, frames unless the track sets unitsPerSecond; an end of
    // -1 means the track runs to the end of its file.
    return std::to_string(t.number) + "|" + t.title + "|" + t.performer + "|" + common::extractFileName(t.file) + "|" +
           std::to_string(t.start) + "|" + std::to_string(t.end);
}

struct SheetCase {
    const char* name;
    const char* text;
    std::vector<std::string> tracks;
    const char* logged;  // a piece of the log line the sheet must cause, or "" for none
};

// Each sheet lies beside album.flac, a.wav and b.wav (only names are looked at).
const SheetCase kSheets[] = {
    {"album with pregaps and a track's own performer",
     "REM GENRE \"Art Rock\"\nREM DATE 1997\nPERFORMER \"The Band\"\nTITLE \"The Album\"\n"
     "FILE \"album.flac\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    PERFORMER \"Guest\"\n    INDEX 00 03:10:00\n"
     "    INDEX 01 03:12:40\n  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 07:00:74\n",
     {"1|One||album.flac|0|14440", "2|Two|Guest|album.flac|14440|31574", "3|Three||album.flac|31574|-1"},
     ""},
    {"several files, the pregap of track 2 at the end of the first",
     "FILE \"a.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 00 04:00:00\n"
     "FILE \"b.wav\" WAVE\n  INDEX 01 00:00:00\n TRACK 03 AUDIO\n  INDEX 01 02:00:00\n",
     {"1|||a.wav|0|-1", "2|||b.wav|0|9000", "3|||b.wav|9000|-1"},
     ""},
    {"quotes missing or left open, lower case, CR LF, a Windows path",
     "performer Some One\r\nFILE C:\\Rips\\Album.FLAC WAVE\r\nTRACK 1 AUDIO\r\nTITLE My Song\r\n"
     "INDEX 01 00:01:00\r\nTRACK 2 AUDIO\r\ntitle \"Open quote\r\nINDEX 01 00:02:00\r\n",
     {"1|My Song||album.flac|75|150", "2|Open quote||album.flac|150|-1"},
     ""},
    {"a sheet written for the WAV the FLAC was made from",
     "FILE \"album.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
     {"1|||album.flac|0|-1"},
     ""},
    {"a missing file", "FILE \"gone.ape\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", {}, "\"gone.ape\" is missing"},
    {"indexes that go backwards",
     "FILE \"album.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 10:00:00\n"
     "TRACK 03 AUDIO\nINDEX 01 05:00:00\nTRACK 04 AUDIO\nINDEX 01 10:00:00\nTRACK 05 AUDIO\nINDEX 01 11:00:00\n",
     {"1|||album.flac|0|45000", "2|||album.flac|45000|49500", "5|||album.flac|49500|-1"},
     "track 3 starts before track 2 ends"},
    {"huge, negative and impossible numbers",
     "FILE \"album.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 99999999999:00:00\nTRACK 02 AUDIO\nINDEX 01 -1:00:00\n"
     "TRACK 03 AUDIO\nINDEX 01 00:75:00\nTRACK 04 AUDIO\nINDEX 01 00:00:75\nTRACK 4294967297 AUDIO\n"
     "INDEX 01 00:01:00\nTRACK 06 AUDIO\nINDEX 01 6000:00:00\nTRACK 07 AUDIO\nINDEX 01 1:2\n",
     {"6|||album.flac|27000000|-1"},
     "is no index of a CD"},
    {"a second INDEX 01, a data track, a track without index",
     "FILE \"album.flac\" WAVE\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:10:00\n"
     "INDEX 01 00:20:00\nTRACK 03 AUDIO\nTITLE \"No index\"\nTRACK 04 AUDIO\nINDEX 01 00:30:00\n",
     {"2|||album.flac|750|2250", "4|||album.flac|2250|-1"},
     "track 3 has no INDEX 01"},
    {"no FILE line at all", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n", {}, ""},
    {"not a sheet", "\x01\x02 garbage \xff\n\n\"\"\"\nINDEX\nTRACK\nFILE\n", {}, ""},
};

TEST(CueSheet, ReadsGoodSheetsAndLeavesOutWhatIsBroken) {
    TempDir dir;
    // Only names are checked, so a one-byte placeholder is enough for each FILE line to resolve.
    for (const char* f : {"album.flac", "a.wav", "b.wav"}) dir.file(f, "x");
    for (const SheetCase& c : kSheets) {
        SCOPED_TRACE(c.name);
        testenv::LogCapture log;
        // Times convert at 75 frames a second: track 2's INDEX 01 03:12:40 in the first sheet is
        // (3*60+12)*75+40 = 14440, and 07:00:74 is 31574. Each track ends where the next one
        // starts, and INDEX 00 pregaps never serve as starts.
        player::TCueSheet sheet = player::ParseCueSheet(c.text, dir.path, "test.cue");
        std::vector<std::string> got;
        for (const player::TCueTrack& t : sheet.tracks) {
            got.push_back(summary(t));
            // Every kept track points at a file in the sheet's folder; even C:\Rips\Album.FLAC
            // resolves to album.flac there.
            EXPECT_EQ(t.file.empty() ? "" : common::extractFilePath(t.file), dir.path);
        }
        // In the two-file sheet track 1 ends open (-1) because track 2 starts in b.wav. In the
        // backwards sheet track 3 (05:00:00) and track 4 (equal to track 2's 45000) are dropped,
        // so track 2 ends at track 5's 49500. Of the impossible numbers only 6000:00:00 survives:
        // 6000*60*75 = 27000000.
        EXPECT_EQ(got, c.tracks);
        std::string text = log.text();
        // A case with an empty logged text checks nothing about the log.
        if (*c.logged) {
            EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        }
    }
    // A sheet of garbage a megabyte long: a few lines of log, not one per line;
    // its thousands of FILE lines are not each looked for.
    std::string garbage = "FILE \"album.flac\" WAVE\nTRACK 01 AUDIO\n";
    // Each of the 20000 rounds adds a negative index and a FILE line naming a file that does not
    // exist.
    for (int i = 0; i < 20000; ++i)
        garbage += "INDEX 01 -" + std::to_string(i) + ":00:00\nFILE \"gone" + std::to_string(i) + "\"\n";
    testenv::LogCapture log;
    EXPECT_TRUE(player::ParseCueSheet(garbage, dir.path, "big.cue").tracks.empty());
    std::string text = log.text();
    // Newlines count log lines: 21 for the whole sheet, however many bad entries it holds.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21) << text;

    // The album's own lines.
    player::TCueSheet first = player::ParseCueSheet(kSheets[0].text, dir.path, "test.cue");
    EXPECT_EQ(first.performer, "The Band");
    EXPECT_EQ(first.title, "The Album");
    EXPECT_EQ(first.genre, "Art Rock");
    EXPECT_EQ(first.date, "1997");
    // A title is the track's own performer if it has one, else the sheet's, then " - " and the
    // track title.
    EXPECT_EQ(player::CueTrackTitle(first, first.tracks[0]), "The Band - One");
    EXPECT_EQ(player::CueTrackTitle(first, first.tracks[1]), "Guest - Two");
    player::TCueTrack untitled;
    untitled.number = 7;
    // A track with no title and no performer is named by its number, padded to two digits.
    EXPECT_EQ(player::CueTrackTitle(player::TCueSheet{}, untitled), "Track 07");
}

TEST(CueSheet, LegacyCodePagesAreTold) {
    // DecodeCueText consults the global legacy code page, so the test sets it here and leaves it
    // at 1252 at the end.
    common::setLegacyCodePage(1252);
    // "Кино" and "Группа крови" in Windows-1251; accented Latin in Windows-1252.
    EXPECT_EQ(player::DecodeCueText(
                  "PERFORMER \"\xCA\xE8\xED\xEE\"\nTITLE \"\xC3\xF0\xF3\xEF\xEF\xE0 \xEA\xF0\xEE\xE2\xE8\""),
              "PERFORMER \"Кино\"\nTITLE \"Группа крови\"");
    EXPECT_EQ(player::DecodeCueText("PERFORMER \"Bj\xF6rk Gu\xF0mundsd\xF3ttir\"\nTITLE \"Caf\xE9\""),
              "PERFORMER \"Björk Guðmundsdóttir\"\nTITLE \"Café\"");
    // Text that is already valid UTF-8 is returned as it is.
    EXPECT_EQ(player::DecodeCueText("TITLE \"Café\""), "TITLE \"Café\"");
    // FF FE opens UTF-16 little-endian text; the mark is dropped and the units decoded, giving
    // "TI".
    EXPECT_EQ(player::DecodeCueText(std::string("\xFF\xFET\0I\0", 6)), "TI");
    // A user whose code page is Cyrillic gets it even for a single letter.
    common::setLegacyCodePage(1251);
    // With the page set to 1251, the single byte 0xDF decodes to the Cyrillic letter shown.
    EXPECT_EQ(player::DecodeCueText("TITLE \"\xDF\""), "TITLE \"Я\"");
    common::setLegacyCodePage(1252);
}

TEST(CueSheet, TrackLocationsComeBackToTheFrameTheyWereMadeFrom) {
    // CD frames at every sample rate the engine meets, and sample offsets.
    for (uint32_t rate : {44100u, 48000u, 96000u, 192000u}) {
        // TrackBytes turns a location back into a byte offset, 4 bytes per unit of its last
        // argument: frame 74 at 44100 is 74*44100/75 = 43512 samples, 348096 bytes with 2.
        for (int64_t frame : {int64_t{1}, int64_t{74}, int64_t{14440}, int64_t{359999}, int64_t{26999999}}) {
            player::TCueTrack t;
            t.file = "/m/a.flac";
            t.start = frame;
            t.end = frame + 1;
            // The round trip goes through the text form, so the printed seconds must carry enough
            // digits for the byte offset to come back exact.
            auto back = player::ParseTrackLocation(player::TrackLocation(t));
            ASSERT_TRUE(back) << player::TrackLocation(t);
            EXPECT_EQ(player::TrackBytes(back->start, rate, 2), uint64_t(frame) * rate / 75 * 8)
                << rate << " " << frame;
            EXPECT_EQ(player::TrackBytes(back->end, rate, 1), uint64_t(frame + 1) * rate / 75 * 4);
        }
        for (int64_t sample : {int64_t{1}, int64_t{4703}, int64_t{123456789}}) {
            player::TCueTrack t;
            t.file = "/m/a.flac";
            t.start = sample;
            // With unitsPerSecond equal to the rate, start counts samples and the offset is just
            // sample * 8 for a last argument of 2.
            t.unitsPerSecond = rate;
            auto back = player::ParseTrackLocation(player::TrackLocation(t));
            ASSERT_TRUE(back);
            // A track whose end is not set comes back with an open end of -1.
            EXPECT_EQ(back->end, -1);
            EXPECT_EQ(player::TrackBytes(back->start, rate, 2), uint64_t(sample) * 8);
        }
    }
    // Times print in seconds, with decimals only where needed, and the path keeps its space as it
    // is.
    EXPECT_EQ(player::TrackLocation("/m/a b.flac", 192.533333, 400), "/m/a b.flac#t=192.533333,400");

    TempDir dir;
    std::string odd = dir.file("odd#t=1,2");  // a file that happens to be named so is a file
    for (const std::string& bad :
         {std::string("http://radio/live#t=1,2"), std::string("/m/a.flac#t="), std::string("/m/a.flac#t=2,1"),
          std::string("/m/a.flac#t=-1"), std::string("/m/a.flac#t=1e5"), std::string("#t=1"),
          std::string("/m/a.flac#t=1,2x"), std::string("/m/a.flac#t=99999999999"), odd}) {
        // Rejected: another scheme, an empty or reversed range, a negative or exponent time, a
        // missing file part, trailing junk, a time out of range, and a path that is itself an
        // existing file.
        EXPECT_FALSE(player::ParseTrackLocation(bad)) << bad;
        // A location that does not parse is taken whole as the file name.
        EXPECT_EQ(player::LocationFile(bad), bad);
    }
    // A valid open-ended location yields the path before #t=.
    EXPECT_EQ(player::LocationFile("/m/a.flac#t=1.5"), "/m/a.flac");
}

// A sheet added with its image lists the tracks in the image's place; the
// image's own row does not come as well, whether the files come from a
// dialog, a drop or a folder's search.
TEST(CueSheet, AddedSheetsTakeThePlaceOfTheirImage) {
    TempDir dir;
    std::string image = dir.file("Album.flac", "not really");
    std::string other = dir.file("Bonus.mp3", "x");
    std::string sheet = dir.file("Album.cue",
                                 "PERFORMER \"P\"\nFILE \"Album.flac\" WAVE\nTRACK 01 AUDIO\nTITLE \"A\"\n"
                                 "INDEX 01 00:00:00\nTRACK 02 AUDIO\nTITLE \"B\"\nINDEX 01 01:00:00\n");
    std::string broken = dir.file("Broken.cue", "FILE \"nothing.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    // Rows are location, title and duration text: track A runs from 0 to 60 seconds, shown as
    // 1:00, while the open-ended track and files that are not real audio show 0:00.
    const std::vector<player::TNewRow> expected = {
        {dir.path + "Album.flac#t=0,60", "P - A", "1:00"},
        {dir.path + "Album.flac#t=60", "P - B", "0:00"},
        {other, "Bonus", "0:00"},
    };
    testenv::LogCapture log;
    // The sheet's tracks take the image's place, the image's own row does not appear, and
    // Broken.cue adds nothing because its file is missing.
    EXPECT_EQ(player::ExpandAddedFiles({image, sheet, broken, other}), expected);
    // An image added without its sheet keeps its own row, titled by its file name without
    // extension.
    EXPECT_EQ(player::ExpandAddedFiles({image}), (std::vector<player::TNewRow>{{image, "Album", "0:00"}}));

    std::vector<player::TNewRow> searched;
    player::TSearchEvents events;
    events.onFolderFiles = [&](std::vector<std::string> files) {
        for (auto& row : player::ExpandAddedFiles(files)) searched.push_back(row);
    };
    // The folder search hands what it finds to the same expansion and must produce the same three
    // rows.
    player::SearchFolder(dir.path, player::FolderSearchMasks(), false, events);
    EXPECT_EQ(searched, expected);
    // The broken sheet is logged by name.
    EXPECT_NE(log.text().find("Broken.cue\" lists no track"), std::string::npos);
}

// A FLAC file that carries its sheet: metaflac's CUESHEET block gives the
// tracks in samples, the lead-out ends the last; a CUESHEET comment names them.
TEST(CueSheet, EmbeddedSheetsOfFlac) {
    TempDir dir;
    // The WAV holds 44100 samples, which later shows as the lead-out ending the last track.
    std::string wav = testenv::writeWav(dir.at("album.wav"), 44100, 2, 16, 44100, [](int64_t, int) { return 0.1; });
    std::string flac = dir.at("album.flac");
    ASSERT_EQ(testenv::run("flac -s -f -o " + testenv::shellQuote(flac) + " " + testenv::shellQuote(wav)).status, 0);
    // A FLAC fresh from the encoder carries no sheet.
    EXPECT_FALSE(player::ReadEmbeddedCueSheet(flac));
    std::string cue = dir.file("in.cue",
                               "PERFORMER \"Band\"\nTITLE \"LP\"\nREM DATE 2001\nFILE \"x.wav\" WAVE\n"
                               "TRACK 01 AUDIO\nTITLE \"First\"\nINDEX 01 00:00:00\n"
                               "TRACK 02 AUDIO\nTITLE \"Second\"\nINDEX 00 00:00:30\nINDEX 01 00:00:40\n");
    ASSERT_EQ(testenv::run("metaflac --set-tag=ARTIST=Artist --import-cuesheet-from=" + testenv::shellQuote(cue) + " " +
                           testenv::shellQuote(flac))
                  .status,
              0);
    auto block = player::ReadEmbeddedCueSheet(flac);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->tracks.size(), 2u);
    // The CUESHEET block counts samples: track 2's INDEX 01 at 40 frames is 40*44100/75 = 23520,
    // and the lead-out at 44100 ends track 2; the INDEX 00 at 30 frames is not its start.
    EXPECT_EQ(summary(block->tracks[0]), "1|||album.flac|0|23520");
    EXPECT_EQ(summary(block->tracks[1]), "2|||album.flac|23520|44100");
    EXPECT_EQ(block->tracks[1].unitsPerSecond, 44100);
    // The block carries no titles, so the title falls back to the file's ARTIST tag and the
    // numbered name.
    EXPECT_EQ(player::CueTrackTitle(*block, block->tracks[1]), "Artist - Track 02");

    ASSERT_EQ(testenv::run("metaflac --set-tag-from-file=CUESHEET=" + testenv::shellQuote(cue) + " " +
                           testenv::shellQuote(flac))
                  .status,
              0);
    auto text = player::ReadEmbeddedCueSheet(flac);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->tracks.size(), 2u);
    // Read from the comment text, times stay in frames: 00:00:40 is 40, and the last track ends
    // open.
    EXPECT_EQ(summary(text->tracks[1]), "2|Second||album.flac|40|-1");  // the comment's FILE is the file itself
    EXPECT_EQ(text->date, "2001");
    // ExpandAddedFiles reads the embedded sheet as well, giving one row per track.
    EXPECT_EQ(player::ExpandAddedFiles({flac}).size(), 2u);

    // The playing track is found again by its place in the file.
    player::TCueLookup lookup;
    // Find takes the location of track 2, which starts 40/75 s in, and returns the sheet's
    // performer, title and album for it.
    auto info = lookup.Find(player::TrackLocation(text->tracks[1]));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->performer, "Band");
    EXPECT_EQ(info->title, "Second");
    EXPECT_EQ(info->album, "LP");
    // 0.3 s is no track's start (track 2 starts at about 0.533 s), so nothing is found.
    EXPECT_FALSE(lookup.Find(flac + "#t=0.3"));
}

}  // namespace
