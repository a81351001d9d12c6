// PLS and XSPF playlists, read into rows and written from the grid. Both
// readers take relative locations from the playlist's own folder, file://
// URLs as local paths, and stream URLs as radio rows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/grid.h"
#include "player/cuesheet.h"

namespace player {

bool IsPlsFile(std::string_view path);   // ".pls"
bool IsXspfFile(std::string_view path);  // ".xspf"
// Any playlist the player reads: M3U, PLS or XSPF.
bool IsAnyPlaylistFile(std::string_view path);

// Entries with their titles and lengths where the file gives them; folder
// ends with "/". Entries without a location are left out.
std::vector<TNewRow> ParsePls(std::string_view text, const std::string& folder);
std::vector<TNewRow> ParseXspf(std::string_view text, const std::string& folder);
// A PLS or XSPF file by its extension; nothing when it cannot be read.
std::optional<std::vector<TNewRow>> ReadPlsOrXspf(const std::string& path);
// Any playlist file into the grid, replacing its rows (numbers in column 0);
// false (grid untouched) when it cannot be read.
bool ReadPlaylistFile(const std::string& path, ui::TStringGrid& grid);

// Copies a playlist file to `to` in the program's M3U form: an M3U as it
// is, a PLS or XSPF file by its entries. False when it cannot be read or
// written (logged).
bool ImportPlaylistAsM3U(const std::string& from, const std::string& to);

// The grid's rows with a title and a location, as the formats write them
// (UTF-8; local paths absolute in PLS and file:// URLs in XSPF).
std::string BuildPls(const ui::TStringGrid& grid);
std::string BuildXspf(const ui::TStringGrid& grid, const std::string& title);
// Writes the grid as PLS or XSPF by the path's extension, through a
// temporary file; false (logged) when it cannot.
bool ExportPlaylist(const std::string& path, const ui::TStringGrid& grid, const std::string& title);

}  // namespace player
