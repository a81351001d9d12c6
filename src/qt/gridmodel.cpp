/*
 * Shows a TStringGrid to Qt views as a flat table. A watch on the grid turns a cell change into
 * dataChanged for that one cell and a reset into a model reset. The row and column counts are
 * cached and change only inside that reset, so views never see a size before it is announced.
 */
#include "qt/gridmodel.h"

#include "qt/qtext.h"
#include "qt/watch.h"

namespace orvelin::qt {

GridModel::GridModel(ui::TStringGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), rows_(grid.RowCount()), cols_(grid.ColCount()) {
    watchGrid(grid_, this, [this](ui::TGridChange what, int col, int row) {
        if (what == ui::TGridChange::Cell) {
            QModelIndex i = index(row, col);
            emit dataChanged(i, i);
        } else if (what == ui::TGridChange::Reset) {
            beginResetModel();
            rows_ = grid_.RowCount();
            cols_ = grid_.ColCount();
            endResetModel();
        }
    });
}

// Child indexes have no rows; the top level uses the cached counts, not the grid's.
int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : cols_; }

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) {
        const std::string* note = grid_.CellNote(index.column(), index.row());
        // A cell's note, when it has one, is shown in place of its text.
        return toQ(note ? *note : grid_.Cell(index.column(), index.row()));
    }
    if (role == Qt::TextAlignmentRole) {
        // Columns never set right-aligned, including those past the vector, are left-aligned.
        bool right = index.column() < static_cast<int>(rightAligned_.size()) && rightAligned_[size_t(index.column())];
        return QVariant::fromValue(Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft));
    }
    return {};
}

void GridModel::setRightAligned(int col, bool on) {
    if (col < 0) return;
    if (static_cast<int>(rightAligned_.size()) <= col) rightAligned_.resize(size_t(col) + 1);
    rightAligned_[size_t(col)] = on;
    // The whole column is repainted; with no rows there is nothing to signal.
    if (rows_ > 0) emit dataChanged(index(0, col), index(rows_ - 1, col));
}

}  // namespace orvelin::qt
