/*
 * Implements the string grid: its cells sit in one row-major vector of cols_ * rows_ strings,
 * which the row and column operations reshape while keeping the selected row inside the grid. Each
 * change that alters cells, shape, note, selection or scroll goes through changed(), which tells
 * every observer at once. Between BeginUpdate and EndUpdate, cell and shape changes are held back
 * and become one Reset at the outermost EndUpdate. Row and Top changes are told at once even then.
 */
#include "kit/grid.h"

#include <algorithm>
#include <cstddef>

#include "common/text.h"

namespace ui {

// The grid keeps at least one column and never a negative row count; every cell starts empty.
TStringGrid::TStringGrid(TWinControl* parent, std::string name, int colCount, int rowCount)
    : TWinControl(parent, std::move(name), TControlKind::StringGrid), cols_(std::max(colCount, 1)),
      rows_(std::max(rowCount, 0)), cells_(static_cast<size_t>(cols_) * static_cast<size_t>(rows_)) {}

void TStringGrid::SetColCount(int n) {
    n = std::max(n, 1);
    if (n == cols_) return;
    // A new column count changes the row stride, so cells are moved into a fresh vector: going
    // from 3 columns to 2, cell (1, 4) moves from index 13 to index 9, and columns at or past keep
    // are dropped.
    std::vector<std::string> cells(static_cast<size_t>(n) * static_cast<size_t>(rows_));
    int keep = std::min(n, cols_);
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < keep; ++c)
            cells[size_t(r) * size_t(n) + size_t(c)] = std::move(cells_[size_t(r) * size_t(cols_) + size_t(c)]);
    cells_.swap(cells);
    cols_ = n;
    changed(TGridChange::Reset, -1, -1);
}

void TStringGrid::SetRowCount(int n) {
    n = std::max(n, 0);
    if (n == rows_) return;
    rows_ = n;
    // Rows are the outer dimension, so resizing keeps existing rows in place and only adds or cuts
    // whole rows at the end.
    cells_.resize(static_cast<size_t>(cols_) * static_cast<size_t>(rows_));
    // The selection is clamped to the last row, -1 when none remain, and set back to 0 once rows
    // return.
    if (row_ >= rows_) row_ = rows_ - 1;
    if (row_ < 0 && rows_ > 0) row_ = 0;
    changed(TGridChange::Reset, -1, -1);
}

const std::string& TStringGrid::Cell(int col, int row) const {
    // A static empty string lets reads outside the grid still return a reference.
    static const std::string empty;
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return empty;
    return cells_[size_t(row) * size_t(cols_) + size_t(col)];
}

void TStringGrid::SetCell(int col, int row, std::string text) {
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_) return;
    std::string& cell = cells_[size_t(row) * size_t(cols_) + size_t(col)];
    // Writing the text a cell already holds reports nothing.
    if (cell == text) return;
    cell = std::move(text);
    changed(TGridChange::Cell, col, row);
}

void TStringGrid::SetCellNote(int col, int row, std::string text) {
    // Any negative coordinate becomes (-1, -1), the cleared state that no real cell matches.
    if (row < 0 || col < 0) col = row = -1;
    if (col == noteCol_ && row == noteRow_ && text == note_) return;
    const int oldCol = noteCol_, oldRow = noteRow_;
    noteCol_ = col, noteRow_ = row, note_ = std::move(text);
    // The old cell is redrawn too, so the note leaves the place it was shown.
    if (oldRow >= 0) changed(TGridChange::Cell, oldCol, oldRow);
    if (row >= 0) changed(TGridChange::Cell, col, row);
}

std::vector<std::string> TStringGrid::RowCells(int row) const {
    std::vector<std::string> out(static_cast<size_t>(cols_));
    for (int c = 0; c < cols_; ++c) out[size_t(c)] = Cell(c, row);
    return out;
}

void TStringGrid::SetRowCells(int row, const std::vector<std::string>& cells) {
    if (row < 0 || row >= rows_) return;
    // Batched so observers hear one Reset rather than one Cell per column; columns past the end of
    // cells are emptied.
    BeginUpdate();
    for (int c = 0; c < cols_; ++c)
        SetCell(c, row, c < static_cast<int>(cells.size()) ? cells[size_t(c)] : std::string());
    EndUpdate();
}

void TStringGrid::DeleteRow(int row) {
    if (row < 0 || row >= rows_) return;
    auto first = cells_.begin() + static_cast<std::ptrdiff_t>(size_t(row) * size_t(cols_));
    cells_.erase(first, first + cols_);
    --rows_;
    if (row_ >= rows_) row_ = rows_ - 1;
    changed(TGridChange::Reset, -1, -1);
}

void TStringGrid::InsertRow(int row, const std::vector<std::string>& cells) {
    // An index past the end appends; the new row is padded or cut to ColCount() values.
    row = std::clamp(row, 0, rows_);
    std::vector<std::string> fresh(static_cast<size_t>(cols_));
    for (size_t c = 0; c < fresh.size() && c < cells.size(); ++c) fresh[c] = cells[c];
    cells_.insert(cells_.begin() + static_cast<std::ptrdiff_t>(size_t(row) * size_t(cols_)),
                  std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    ++rows_;
    if (row_ < 0) row_ = 0;
    changed(TGridChange::Reset, -1, -1);
}

void TStringGrid::MoveRow(int from, int to) {
    if (from < 0 || from >= rows_ || to < 0 || to >= rows_ || from == to) return;
    auto begin = cells_.begin();
    auto at = [&](int r) { return begin + static_cast<std::ptrdiff_t>(size_t(r) * size_t(cols_)); };
    // Moving row 1 to 3 rotates rows 1..3 left, so rows 2 and 3 each rise one place; moving 3 to 1
    // rotates them right.
    if (from < to) std::rotate(at(from), at(from + 1), at(to + 1));
    else std::rotate(at(to), at(from), at(from + 1));
    changed(TGridChange::Reset, -1, -1);
}

void TStringGrid::DeleteRows(const std::vector<bool>& remove) {
    // The write offset never passes the read offset, so kept rows are compacted in place without
    // overwriting a row not yet read; rows beyond the end of remove are kept.
    size_t out = 0;
    int kept = 0;
    for (int r = 0; r < rows_; ++r) {
        if (size_t(r) < remove.size() && remove[size_t(r)]) continue;
        for (int c = 0; c < cols_; ++c)
            if (out + size_t(c) != size_t(r) * size_t(cols_) + size_t(c))
                cells_[out + size_t(c)] = std::move(cells_[size_t(r) * size_t(cols_) + size_t(c)]);
        out += size_t(cols_);
        ++kept;
    }
    if (kept == rows_) return;
    // SetRowCount cuts the now unused tail and reports Reset; with no flagged row nothing is
    // reported.
    SetRowCount(kept);
}

void TStringGrid::PermuteRows(const std::vector<int>& order) {
    // Anything but a permutation changes nothing (a row moved twice would lose one).
    if (order.size() != size_t(rows_)) return;
    std::vector<bool> seen(order.size(), false);
    for (int from : order) {
        if (from < 0 || from >= rows_ || seen[size_t(from)]) return;
        seen[size_t(from)] = true;
    }
    // With order {2, 0, 1}, old row 2 becomes row 0; the selected index is left as it was.
    std::vector<std::string> cells(cells_.size());
    for (size_t place = 0; place < order.size(); ++place) {
        size_t from = size_t(order[place]);
        for (int c = 0; c < cols_; ++c)
            cells[place * size_t(cols_) + size_t(c)] = std::move(cells_[from * size_t(cols_) + size_t(c)]);
    }
    cells_.swap(cells);
    changed(TGridChange::Reset, -1, -1);
}

void TStringGrid::SetContent(int rowCount, std::vector<std::string> cells) {
    rows_ = std::max(rowCount, 0);
    // Missing cells are padded with empty strings and extra ones dropped.
    cells.resize(size_t(rows_) * size_t(cols_));
    cells_ = std::move(cells);
    if (row_ >= rows_) row_ = rows_ - 1;
    if (row_ < 0 && rows_ > 0) row_ = 0;
    changed(TGridChange::Reset, -1, -1);
}

void TStringGrid::Assign(const TStringGrid& other) {
    if (&other == this) return;
    cols_ = other.cols_;
    SetContent(other.rows_, other.cells_);
}

void TStringGrid::SetTopRow(int row) {
    // On an empty grid the top row is 0; Top is reported even when it did not change.
    row = std::clamp(row, 0, std::max(rows_ - 1, 0));
    topRow_ = row;
    changed(TGridChange::Top, -1, row);
}

int TStringGrid::TextWidth(const std::string& text) const {
    if (MeasureText) return MeasureText(text);
    // Without a measure, each code point counts 6 pixels: a 5-character text is 30 wide.
    return static_cast<int>(common::lengthCp(text)) * 6;
}

void TStringGrid::ClearCells() {
    for (auto& c : cells_) c.clear();
    changed(TGridChange::Reset, -1, -1);
}

void TStringGrid::SetRow(int row) {
    if (rows_ == 0) return;
    row = std::clamp(row, 0, rows_ - 1);
    if (row == row_) return;
    row_ = row;
    changed(TGridChange::Row, -1, row);
    // OnSelectCell fires only when the selected row actually moved, after the observers.
    OnSelectCell();
}

void TStringGrid::EndUpdate() {
    // An EndUpdate with no matching BeginUpdate does nothing; the Reset is sent only if a change
    // was held back.
    if (updating_ > 0 && --updating_ == 0 && pendingReset_) {
        pendingReset_ = false;
        changed(TGridChange::Reset, -1, -1);
    }
}

int TStringGrid::observe(Observer f) {
    // Ids start at 1 and only grow, so an id is never handed out twice.
    observers_.emplace_back(++lastId_, std::move(f));
    return lastId_;
}

void TStringGrid::unobserve(int id) {
    observers_.erase(
        std::remove_if(observers_.begin(), observers_.end(), [id](const auto& o) { return o.first == id; }),
        observers_.end());
}

void TStringGrid::changed(TGridChange what, int col, int row) {
    if (updating_ > 0) {
        // The selection is cheap to tell at once; cells wait for the Reset.
        if (what != TGridChange::Row && what != TGridChange::Top) {
            pendingReset_ = true;
            return;
        }
    }
    // Notifying from a copy lets an observer observe or unobserve while the loop runs.
    auto observers = observers_;
    for (auto& [id, f] : observers) f(what, col, row);
}

}  // namespace ui
