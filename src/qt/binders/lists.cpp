// Lists to pick from: combo boxes, list boxes, trees and lists in columns.
#include <QComboBox>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <functional>

#include "kit/controls.h"
#include "qt/binders/binders.h"
#include "qt/qtext.h"
#include "qt/watch.h"

namespace orvelin::qt::binders {

using namespace ui;

namespace {

// The items of a list the model fills, and its selected index; the widget's
// own signals stay quiet while the model sets them.
template <class Model, class Widget, class Select>
void watchItems(Model& m, Widget* w, Select select) {
    // Clearing the widget drops its current index, so the model's index is put back once the items
    // are in; the blocker keeps clear and addItem from sending the widget's change signals back
    // into the model.
    watch(m.Items, w, [w, &m, select](const std::vector<std::string>& items) {
        QSignalBlocker block(w);
        w->clear();
        for (const auto& i : items) w->addItem(toQ(i));
        select(m.ItemIndex());
    });
    // Only the selection moves here; blocking keeps the widget's own change signal from writing
    // the same index back.
    watch(m.ItemIndex, w, [w, select](const int& i) {
        QSignalBlocker block(w);
        select(i);
    });
}

}  // namespace

QWidget* comboBox(BinderContext&, TControl& c, QWidget* parent) {
    auto& m = static_cast<TComboBox&>(c);
    auto* b = new QComboBox(parent);
    // An editable box shows the hint in its line edit, made anew with each change of style.
    auto hint = [b, &m] {
        b->setPlaceholderText(toQ(m.TextHint()));
        // lineEdit() is null while the box is not editable, so only the box's own placeholder
        // takes the hint then.
        if (b->lineEdit()) b->lineEdit()->setPlaceholderText(toQ(m.TextHint()));
    };
    watch(m.Style, b, [b, hint](const TComboBoxStyle& st) {
        // Only csDropDown makes the box editable; every other style is a list to pick from.
        b->setEditable(st == TComboBoxStyle::csDropDown);
        hint();
    });
    watch(m.TextHint, b, [hint](const std::string&) { hint(); });
    watch(m.DropDownCount, b, [b](const int& n) { b->setMaxVisibleItems(n); });
    watchItems(m, b, [b](int i) { b->setCurrentIndex(i); });
    watch(m.Text, b, [b](const std::string& t) {
        // Compared first so that text the user has just typed, echoed back by the model, does not
        // reset the edit; blocked so setEditText does not raise editTextChanged and loop back.
        if (b->isEditable() && b->currentText() != toQ(t)) {
            QSignalBlocker block(b);
            b->setEditText(toQ(t));
        }
    });
    // activated fires only on a pick by the user, not on setCurrentIndex from the model, so
    // OnChange runs just for the user's choices.
    QObject::connect(b, &QComboBox::activated, b, [&m](int i) {
        m.SelectIndex(i);
        m.OnChange();
    });
    QObject::connect(b, &QComboBox::editTextChanged, b, [&m](const QString& t) {
        // Edits outside csDropDown are ignored; in csDropDown OnChange runs on every edit, without
        // checking whether Text really changed.
        if (m.Style() != TComboBoxStyle::csDropDown) return;
        m.Text.set(fromQ(t));
        m.OnChange();
    });
    return b;
}

QWidget* listBox(BinderContext&, TControl& c, QWidget* parent) {
    auto& m = static_cast<TListBox&>(c);
    auto* l = new QListWidget(parent);
    watchItems(m, l, [l](int i) { l->setCurrentRow(i); });
    // A row of -1 (nothing current) is written to ItemIndex as it is; rebuilds and model
    // selections are blocked in watchItems, so this follows the user.
    QObject::connect(l, &QListWidget::currentRowChanged, l, [&m](int i) { m.ItemIndex.set(i); });
    QObject::connect(l, &QListWidget::itemDoubleClicked, l, [&m] { m.OnDblClick(); });
    return l;
}

QWidget* treeView(BinderContext&, TControl& c, QWidget* parent) {
    auto& m = static_cast<TTreeView&>(c);
    auto* t = new QTreeWidget(parent);
    t->setHeaderHidden(true);
    auto select = [t](const std::vector<int>& path) {
        QTreeWidgetItem* item = nullptr;
        // Walks the index path down from a top-level item; an index out of range gives a null item
        // and the rest of the path stays null, so nothing is current. Example: path {1, 0} is the
        // first child of the second top-level item; an empty path selects nothing.
        for (size_t depth = 0; depth < path.size(); ++depth)
            item = depth == 0 ? t->topLevelItem(path[0]) : (item ? item->child(path[depth]) : nullptr);
        QSignalBlocker block(t);
        t->setCurrentItem(item);
    };
    watch(m.Items, t, [t, &m, select](const std::vector<TTreeNode>& nodes) {
        {
            QSignalBlocker block(t);
            t->clear();
            // A std::function so the lambda can call itself for each child; it captures by
            // reference and lives only for this rebuild.
            std::function<void(QTreeWidgetItem*, const TTreeNode&)> add = [&](QTreeWidgetItem* parentItem,
                                                                              const TTreeNode& n) {
                // A null parent makes a top-level item of the tree.
                auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(t);
                item->setText(0, toQ(n.Text));
                for (const auto& child : n.Children) add(item, child);
            };
            for (const auto& n : nodes) add(nullptr, n);
        }
        // The selection is restored after the rebuild because clear dropped it; select blocks
        // signals on its own.
        select(m.Selected());
    });
    watch(m.Selected, t, select);
    QObject::connect(t, &QTreeWidget::currentItemChanged, t, [t, &m](QTreeWidgetItem* item) {
        std::vector<int> path;
        // Builds the path back from the item to the root, inserting each level's index at the
        // front: a child's index under its parent, a top-level item's index in the tree. A null
        // item gives an empty path.
        for (QTreeWidgetItem* i = item; i; i = i->parent())
            path.insert(path.begin(), i->parent() ? i->parent()->indexOfChild(i) : t->indexOfTopLevelItem(i));
        // OnChange runs only when the path differs from Selected.
        if (m.Selected.set(path)) m.OnChange();
    });
    return t;
}

QWidget* listView(BinderContext&, TControl& c, QWidget* parent) {
    auto& m = static_cast<TListView&>(c);
    auto* t = new QTreeWidget(parent);
    // A flat table: no expand marks, whole rows selected one at a time, no editing in place.
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setAllColumnsShowFocus(true);
    t->header()->setStretchLastSection(true);
    // Each column as wide as its header and contents need, within its limits.
    auto fit = [t, &m] {
        const auto& columns = m.Columns();
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
            t->resizeColumnToContents(i);
            // Starts from the contents' width, takes the header's hint if larger, then raises it
            // to MinWidth and, only when MaxWidth is positive, caps it there. Example: contents
            // 40, header 60, MinWidth 80, MaxWidth 0 gives 80.
            int width = std::max(t->columnWidth(i), t->header()->sectionSizeHint(i));
            const TListColumn& col = columns[size_t(i)];
            width = std::max(width, col.MinWidth);
            if (col.MaxWidth > 0) width = std::min(width, col.MaxWidth);
            t->setColumnWidth(i, width);
        }
    };
    auto select = [t](int i) {
        QSignalBlocker block(t);
        // A negative index, or one past the last row, makes nothing current and clears any row
        // still highlighted.
        QTreeWidgetItem* item = i >= 0 ? t->topLevelItem(i) : nullptr;
        t->setCurrentItem(item);
        if (!item) t->clearSelection();
    };
    watch(m.Columns, t, [t, fit](const std::vector<TListColumn>& columns) {
        QStringList headers;
        for (const TListColumn& col : columns) headers << toQ(col.Caption);
        t->setColumnCount(static_cast<int>(columns.size()));
        t->setHeaderLabels(headers);
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
            t->headerItem()->setTextAlignment(i, toQt(columns[size_t(i)].Alignment));
            t->setColumnWidth(i, columns[size_t(i)].Width);
        }
        fit();
    });
    watch(m.Items, t, [t, &m, fit, select](const std::vector<TListItem>& items) {
        {
            QSignalBlocker block(t);
            t->clear();
            QFileIconProvider icons;
            const auto& columns = m.Columns();
            for (const TListItem& it : items) {
                auto* row = new QTreeWidgetItem(t);
                row->setText(0, toQ(it.Caption));
                // The caption fills column 0 and sub item i column i + 1.
                for (size_t i = 0; i < it.SubItems.size(); ++i) row->setText(int(i) + 1, toQ(it.SubItems[i]));
                for (size_t i = 0; i < columns.size(); ++i) row->setTextAlignment(int(i), toQt(columns[i].Alignment));
                // The icon is looked up from the file through QFileIconProvider, only when
                // IconFile is given.
                if (!it.IconFile.empty()) row->setIcon(0, icons.icon(QFileInfo(toQ(it.IconFile))));
            }
        }
        // Widths are refitted for the new contents, then the model's index is selected again,
        // since clear dropped it.
        fit();
        select(m.ItemIndex());
    });
    watch(m.ItemIndex, t, select);
    QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                     [t, &m](QTreeWidgetItem* item) { m.ItemIndex.set(item ? t->indexOfTopLevelItem(item) : -1); });
    return t;
}

}  // namespace orvelin::qt::binders
