/*
 * Keeps a playlist grid in order and sums it up: it renumbers rows, finds and removes rows whose
 * location is neither a web address nor an existing file, drops fully blank rows, sizes a column
 * to its text, and totals file sizes and durations. All totals go through one row adder, shared by
 * the grid forms and by the row-list form, which a stop flag can cut short. The tracks of one
 * image file count its size once, through a set of the files already counted.
 */
#include "player/playlistgrid.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>
#include <vector>

#include "app/numbers.h"
#include "common/files.h"
#include "common/text.h"
#include "player/cuesheet.h"
#include "player/duration.h"
#include "player/m3u.h"

namespace player {

// Writes 1-based numbers, zero-padded to at least four digits, into the number column: row 0 gets
// "0001", row 11 gets "0012", and row 12344 gets "12345".
void TracksNumberSG(ui::TStringGrid& grid) {
    grid.BeginUpdate();
    char buf[16];
    for (int r = 0; r < grid.RowCount(); ++r) {
        std::snprintf(buf, sizeof buf, "%.4d", r + 1);
        grid.SetCell(colNumber, r, buf);
    }
    grid.EndUpdate();
}

// A row is dead when its location does not start with "http" (any letter case) and the file it
// maps to does not exist; the result has one flag per row, in row order.
std::vector<bool> DeadRows(const ui::TStringGrid& grid) {
    std::vector<bool> dead(size_t(grid.RowCount()), false);
    for (int r = 0; r < grid.RowCount(); ++r) {
        const std::string& location = grid.Cell(colLocation, r);
        dead[size_t(r)] = !common::startsWithNoCase(location, "http") && !common::fileExists(LocationFile(location));
    }
    return dead;
}

// Walks from the last row up, so onRemoved hears titles bottom first. Rows are only marked during
// the walk and deleted in one DeleteRows call at the end, so row indices stay valid throughout;
// returns how many went.
int DeleteEmptyRowTrak(ui::TStringGrid& grid, const std::function<void(const std::string&)>& onRemoved) {
    std::vector<bool> remove(size_t(grid.RowCount()), false);
    int removed = 0;
    for (int r = grid.RowCount() - 1; r >= 0; --r) {
        const std::string& location = grid.Cell(colLocation, r);
        if (common::startsWithNoCase(location, "http") || common::fileExists(LocationFile(location))) continue;
        remove[size_t(r)] = true;
        ++removed;
        if (onRemoved) onRemoved(grid.Cell(colTitle, r));
    }
    if (removed) grid.DeleteRows(remove);
    return removed;
}

void DeleteEmptyRow(ui::TStringGrid& grid) {
    std::vector<bool> remove(size_t(grid.RowCount()), false);
    bool any = false;
    for (int r = 0; r < grid.RowCount(); ++r) {
        bool blank = true;
        // A row stays blank only while every cell trims to empty; the inner loop stops at the
        // first cell with text.
        for (int c = 0; c < grid.ColCount() && blank; ++c) blank = common::trim(grid.Cell(c, r)).empty();
        remove[size_t(r)] = blank;
        any = any || blank;
    }
    if (any) grid.DeleteRows(remove);
}

void CopyStringGrid(const ui::TStringGrid& from, ui::TStringGrid& to) { to.Assign(from); }

// Never narrower than the default column width; 5 is added to the widest cell text, so a widest
// text of 120 gives 125.
int ColumnWidthAlign(const ui::TStringGrid& grid, int col) {
    int widest = grid.DefaultColWidth();
    for (int r = 0; r < grid.RowCount(); ++r) widest = std::max(widest, grid.TextWidth(grid.Cell(col, r)));
    return widest + 5;
}

std::string SongNumberText(const ui::TStringGrid& grid) { return std::to_string(grid.RowCount()); }

namespace {
enum TotalsWanted { wantBytes = 1, wantSeconds = 2 };

// Adds one row: its file's size, and its duration when the file exists. The
// tracks of one image count its size once (`images` holds those counted).
void addRow(TPlaylistTotals& t, const std::string& location, const std::string& cell, int wanted,
            std::set<std::string>& images) {
    size_t colon = cell.find(':');
    // Seconds count only when asked for and the cell holds a colon, as in "3:25".
    bool timed = (wanted & wantSeconds) && !cell.empty() && colon != std::string::npos;
    if (!(wanted & wantBytes) && !timed) return;
    std::string file = LocationFile(location);
    // One directory look per row: a size means an existing file.
    int64_t size = FileSizeOf(file);
    // A negative size means no file, so the row adds neither bytes nor seconds.
    if (size < 0) return;
    // When the file name differs in length from the location, as for a track of an image, the
    // file's bytes count only the first time the set sees that file.
    if (file.size() != location.size() && !images.insert(file).second) size = 0;
    // Saturates at the int64 maximum instead of overflowing.
    if (wanted & wantBytes)
        t.bytes =
            size > std::numeric_limits<int64_t>::max() - t.bytes ? std::numeric_limits<int64_t>::max() : t.bytes + size;
    if (!timed) return;
    auto minutes = app::ParseInt(std::string_view(cell).substr(0, colon));
    auto seconds = app::ParseInt(std::string_view(cell).substr(colon + 1));
    // "3:25" adds 205 seconds; a part that does not parse, or is negative, adds nothing.
    if (minutes && seconds && *minutes >= 0 && *seconds >= 0) t.seconds += int64_t(*minutes) * 60 + *seconds;
}

TPlaylistTotals totals(const ui::TStringGrid& grid, int wanted) {
    TPlaylistTotals t;
    std::set<std::string> images;
    for (int r = 0; r < grid.RowCount(); ++r)
        addRow(t, grid.Cell(colLocation, r), grid.Cell(colDuration, r), wanted, images);
    return t;
}
}  // namespace

TPlaylistTotals PlaylistTotals(const ui::TStringGrid& grid) { return totals(grid, wantBytes | wantSeconds); }
TPlaylistTotals PlaylistTotals(const std::vector<TTotalsRow>& rows, const std::atomic<bool>& stop) {
    TPlaylistTotals t;
    std::set<std::string> images;
    for (const TTotalsRow& row : rows) {
        // Checked before each row, so a stop returns the totals of the rows added so far.
        if (stop.load(std::memory_order_relaxed)) break;
        addRow(t, row.location, row.duration, wantBytes | wantSeconds, images);
    }
    return t;
}
std::string SizeTrackText(const ui::TStringGrid& grid) { return SizeText(totals(grid, wantBytes)); }
std::string LongTimeText(const ui::TStringGrid& grid) { return DurationText(totals(grid, wantSeconds)); }

std::string SizeText(const TPlaylistTotals& totals) { return FormatByteSize(totals.bytes); }

// Days, hours, minutes and seconds, each at least two digits: 90061 seconds gives "01:01:01:01".
std::string DurationText(const TPlaylistTotals& totals) {
    int64_t s = totals.seconds;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld:%.2lld", static_cast<long long>(s / 86400),
                  static_cast<long long>(s % 86400 / 3600), static_cast<long long>(s % 3600 / 60),
                  static_cast<long long>(s % 60));
    return buf;
}

}  // namespace player
