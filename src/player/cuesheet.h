// CUE sheets: the tracks of an album kept in one file (or a few), each made
// a playlist row of its own. A track row's location is its file with a media
// fragment of seconds, "/music/album.flac#t=183.4,412.053333"; the last track
// of a file has no end ("#t=1630.2") and runs to the file's end. Other
// players find no such file and skip the row; ours reads the fragment back
// and plays the stretch alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace player {

struct TCueTrack {
    int number = 0;
    std::string title, performer;  // as the sheet has them (performer: the track's own)
    std::string file;              // the file it plays from: an existing path
    // Positions in units of 1/unitsPerSecond: CD frames (75 a second) of a
    // sheet's text, samples of a FLAC CUESHEET block.
    int64_t start = 0;
    int64_t end = -1;  // -1: the file's end
    int64_t unitsPerSecond = 75;

    double StartSeconds() const { return double(start) / double(unitsPerSecond); }
    double EndSeconds() const { return end < 0 ? -1 : double(end) / double(unitsPerSecond); }
};

struct TCueSheet {
    std::string title, performer, genre, date;  // the album's
    std::vector<TCueTrack> tracks;              // in the sheet's order
};

// A sheet's bytes as UTF-8: a byte-order mark decides; without one, UTF-8
// when it is valid, else Windows-1251 when the bytes read as Cyrillic text
// (runs of letters above 0xC0) and the legacy code page otherwise.
std::string DecodeCueText(std::string_view bytes, std::string_view source = {});

// The tracks of a sheet's text. FILE names are taken relative to `folder`;
// forcedFile, when given, stands for every FILE (a sheet embedded in the file
// it describes). Damaged lines and tracks are left out with a line in the log
// naming `source`: a file that is missing, numbers that are no time of a CD
// or out of range, indexes that go backwards.
TCueSheet ParseCueSheet(std::string_view text, const std::string& folder, std::string_view source,
                        const std::string& forcedFile = {});
// A .cue file; nothing when it cannot be read or lists no playable track.
std::optional<TCueSheet> ReadCueSheetFile(const std::string& path);
// The sheet a FLAC file carries: its CUESHEET comment, else its CUESHEET
// block. Nothing for other files, or with fewer than two tracks.
std::optional<TCueSheet> ReadEmbeddedCueSheet(const std::string& path);

bool IsCueSheetFile(std::string_view path);  // ".cue"

// --- Track locations ---------------------------------------------------------

struct TTrackLocation {
    std::string file;
    double start = 0;
    double end = -1;  // -1: the file's end
};
std::string TrackLocation(const TCueTrack& track);
std::string TrackLocation(const std::string& file, double start, double end);
// A track row's location taken apart; nothing for any other location (a
// stream URL, or a file that happens to be named so).
std::optional<TTrackLocation> ParseTrackLocation(std::string_view location);
// The file a location plays from: a track row's file, else the location.
std::string LocationFile(const std::string& location);

// --- Rows --------------------------------------------------------------------

// The three cells adding makes for an entry: location, title, duration.
struct TNewRow {
    std::string location, title, duration;
    bool operator==(const TNewRow&) const = default;
};
// "Performer - Title", or the title alone without a performer (the track's,
// else the album's); "Track NN" for a track without title.
std::string CueTrackTitle(const TCueSheet& sheet, const TCueTrack& track);
std::vector<TNewRow> CueRows(const TCueSheet& sheet);

// Added files as rows: a .cue gives its tracks, and then a file it covers
// given beside it is not listed again; a FLAC file that carries a sheet gives
// its tracks; every other file a row of its own (title: its name, "0:00").
std::vector<TNewRow> ExpandAddedFiles(const std::vector<std::string>& files);

// --- Describing a playing track ---------------------------------------------

struct TCueTrackInfo {
    std::string performer, title, album, genre, date;
};
// The sheet entry of a track row: the sheet its file carries, else a .cue
// beside it that lists a track of that file starting there. Keeps what it
// read, for the rows of one album; not thread-safe (one per thread).
class TCueLookup {
public:
    std::optional<TCueTrackInfo> Find(const TTrackLocation& track);
    std::optional<TCueTrackInfo> Find(const std::string& location);

private:
    struct TFolder {
        std::string path;
        std::vector<TCueSheet> sheets;
    };
    std::vector<TCueSheet> embedded_;
    std::string embeddedFile_;
    bool embeddedRead_ = false;
    std::optional<TFolder> folder_;
};

}  // namespace player
