// The tree list's item model: indexes name their level (internal pointer) and row.
#include "windows/treeListItemModel.h"

#include "platform/clock.h"
#include "treemap/treeMapNode.h"
#include "windows/qtText.h"

#include <QColor>
#include <QFont>

namespace voluscope {

namespace {

// A plain cast with no range check of its own: sort() tests the column first, index() makes no
// index outside the columns, and a section that headerData() doesn't know falls through its switch
// to an empty value.
TTreeListColumn columnOf(int column) {
    return static_cast<TTreeListColumn>(column);
}

// Any kind but the first two gets the "not scanned yet" text, so this is only for pseudo rows;
// data() asks isPseudo() before calling it.
QString pseudoHint(TTreeListKind kind) {
    if (kind == TTreeListKind::deletedSince) {
        return QStringLiteral("What was deleted from this folder since the earlier scan (not a file)");
    }
    return kind == TTreeListKind::freeSpace ? QStringLiteral("Free space of the drive (not a file)")
                                            : QStringLiteral("Space not scanned yet (not a file)");
}

} // namespace

TTreeListItemModel::TTreeListItemModel(TViewCore& view, QObject* parent)
    : QAbstractItemModel(parent), list_(view, *this) {}

// The level comes straight from the index's internal pointer, so an index may be used only while
// its level exists. The row is not compared with the level's size here; rowAt() does that.
std::pair<TTreeListLevel*, int32_t> TTreeListItemModel::rowOf(const QModelIndex& index) const {
    if (!index.isValid()) {
        return {nullptr, -1};
    }
    return {static_cast<TTreeListLevel*>(index.internalPointer()), index.row()};
}

const TTreeListRow* TTreeListItemModel::rowAt(const QModelIndex& index) const {
    const auto [level, row] = rowOf(index);
    // An index can name a row that the level no longer has, so the number is checked against the
    // rows as they are now.
    if (!level || row < 0 || static_cast<size_t>(row) >= level->rows.size()) {
        return nullptr;
    }
    return &level->rows[static_cast<size_t>(row)];
}

QModelIndex TTreeListItemModel::indexOf(const TTreeListLevel* level, int32_t row) const {
    if (!level || row < 0) {
        return {};
    }
    return createIndex(row, 0, const_cast<TTreeListLevel*>(level));
}

// A level's rows hang under the row that owns the level, found one level up at ownerRow() and
// always in column 0. The top level has no parent, so its rows get the invalid index, which is
// Qt's invisible root.
QModelIndex TTreeListItemModel::parentIndexOf(const TTreeListLevel& level) const {
    return level.parent ? indexOf(level.parent, level.ownerRow()) : QModelIndex();
}

QModelIndex TTreeListItemModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= kTreeListColumnCount) {
        return {};
    }
    const TTreeListLevel* level = &list_.top();
    if (parent.isValid()) {
        // Only column 0 carries children, the usual Qt convention for trees. A parent in another
        // column, or one whose child level does not exist yet, leads to an invalid index.
        const TTreeListRow* owner = parent.column() == 0 ? rowAt(parent) : nullptr;
        level = owner ? owner->children.get() : nullptr;
    }
    if (!level || static_cast<size_t>(row) >= level->rows.size()) {
        return {};
    }
    // The index stores the level that holds the row, not the row itself. That lets parent() answer
    // without a search, and it means a reorder has to correct only the row numbers.
    return createIndex(row, column, const_cast<TTreeListLevel*>(level));
}

QModelIndex TTreeListItemModel::parent(const QModelIndex& child) const {
    const auto [level, row] = rowOf(child);
    return level ? parentIndexOf(*level) : QModelIndex();
}

// Counts the rows present now. A folder whose children were not fetched gives 0 here although
// hasChildren() may say true; the view then calls canFetchMore() and fetchMore().
int TTreeListItemModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return static_cast<int>(list_.top().rows.size());
    }
    if (parent.column() != 0) {
        return 0;
    }
    const TTreeListRow* owner = rowAt(parent);
    return owner && owner->children ? static_cast<int>(owner->children->rows.size()) : 0;
}

int TTreeListItemModel::columnCount(const QModelIndex&) const {
    return kTreeListColumnCount;
}

bool TTreeListItemModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return !list_.top().rows.empty();
    }
    const auto [level, row] = rowOf(parent);
    if (parent.column() != 0 || !level || row < 0 || static_cast<size_t>(row) >= level->rows.size()) {
        return false;
    }
    // Asked of the row's own level by number, not of the child level, so a folder can show its
    // expand arrow before its children are fetched.
    return level->rows.hasChildren(static_cast<size_t>(row));
}

// The invisible root yields a null level and so never fetches: the top rows do not come in through
// this call.
bool TTreeListItemModel::canFetchMore(const QModelIndex& parent) const {
    const auto [level, row] = rowOf(parent);
    return level && parent.column() == 0 && list_.canFetch(*level, row);
}

void TTreeListItemModel::fetchMore(const QModelIndex& parent) {
    const auto [level, row] = rowOf(parent);
    if (level && parent.column() == 0) {
        // No begin or end call is needed here, because the list announces new rows through the
        // observer methods further down.
        list_.fetch(*level, row);
    }
}

QVariant TTreeListItemModel::data(const QModelIndex& index, int role) const {
    const TTreeListRow* row = rowAt(index);
    if (!row) {
        return {};
    }
    const auto [level, number] = rowOf(index);
    const TTreeListColumn column = columnOf(index.column());
    // The share of the owner's disk size: 250 of 1000 gives 0.25, shown as "25.0%". An owner of
    // size zero gives 0 instead of a division by zero. The value is not clamped here; the bar's
    // delegate does that.
    const double share = level->ownerDiskSize > 0
                             ? static_cast<double>(row->diskSize) / static_cast<double>(level->ownerDiskSize)
                             : 0.0;
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case TTreeListColumn::name:
            return fromUtf8(row->name);
        case TTreeListColumn::size:
            return QString::fromStdString(formatSizeText(row->size));
        case TTreeListColumn::diskSize:
            return QString::fromStdString(formatSizeText(row->diskSize));
        case TTreeListColumn::share:
            return QString::number(share * 100.0, 'f', 1) + '%';
        case TTreeListColumn::files:
            // Files and pseudo rows get an empty cell rather than a 0, which would read as an
            // empty folder.
            return row->isContainer() && !row->isPseudo() ? QVariant(row->files) : QVariant();
        case TTreeListColumn::folders:
            return row->isContainer() && !row->isPseudo() ? QVariant(row->folders) : QVariant();
        case TTreeListColumn::modified:
            // A time of zero stands for no known date and leaves the cell empty.
            return row->modified ? QString::fromStdString(platform::formatShortDate(row->modified) + " " +
                                                          platform::formatShortTime(row->modified))
                                 : QString();
        case TTreeListColumn::change:
            return QString::fromStdString(treeListChangeText(row->changeKind, row->sizeChange));
        case TTreeListColumn::count:
            break;
        }
        return {};
    case Qt::DecorationRole:
        if (column == TTreeListColumn::name) {
            // A colour as decoration makes Qt's standard delegate draw a small filled swatch
            // before the name.
            return QColor::fromRgba(list_.swatchColor(*row));
        }
        return {};
    case Qt::TextAlignmentRole:
        if (column != TTreeListColumn::name && column != TTreeListColumn::modified) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        return {};
    case Qt::FontRole:
        if (row->isPseudo()) {
            QFont italic;
            italic.setItalic(true);
            return italic;
        }
        return {};
    case Qt::ToolTipRole:
        if (row->isPseudo()) {
            return pseudoHint(row->kind);
        }
        return {};
    // Answered for every column, since the value belongs to the row; the share column's delegate
    // reads it to size the bar.
    case kShareRole:
        return share;
    case kPseudoRole:
        return row->isPseudo();
    default:
        return {};
    }
}

QVariant TTreeListItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (columnOf(section)) {
    case TTreeListColumn::name:
        return QStringLiteral("Name");
    case TTreeListColumn::size:
        return QStringLiteral("Size");
    case TTreeListColumn::diskSize:
        return QStringLiteral("Disk size");
    case TTreeListColumn::share:
        return QStringLiteral("Share");
    case TTreeListColumn::files:
        return QStringLiteral("Files");
    case TTreeListColumn::folders:
        return QStringLiteral("Folders");
    case TTreeListColumn::modified:
        return QStringLiteral("Last modified");
    case TTreeListColumn::change:
        return QStringLiteral("Change");
    case TTreeListColumn::count:
        break;
    }
    return {};
}

void TTreeListItemModel::sort(int column, Qt::SortOrder order) {
    // Qt uses column -1 for "not sorted"; such a request leaves the present order alone.
    if (column < 0 || column >= kTreeListColumnCount) {
        return;
    }
    list_.sort(columnOf(column), order == Qt::DescendingOrder);
}

void TTreeListItemModel::beginInsertRows(const TTreeListLevel& level, int32_t first, int32_t last) {
    // The base class must be named: this observer method hides Qt's method of the same name. Both
    // row numbers are inclusive, so a single new row 3 comes as 3 and 3.
    QAbstractItemModel::beginInsertRows(parentIndexOf(level), first, last);
}

void TTreeListItemModel::endInsertRows() {
    // Without the qualification this would call itself without end.
    QAbstractItemModel::endInsertRows();
}

void TTreeListItemModel::beginRemoveRows(const TTreeListLevel& level, int32_t first, int32_t last) {
    QAbstractItemModel::beginRemoveRows(parentIndexOf(level), first, last);
}

void TTreeListItemModel::endRemoveRows() {
    QAbstractItemModel::endRemoveRows();
}

// The parents whose children a reorder moves: none named for the top (the whole list).
QList<QPersistentModelIndex> TTreeListItemModel::reorderedParents(const TTreeListLevel& level) const {
    if (!level.parent) {
        return {};
    }
    return {QPersistentModelIndex(parentIndexOf(level))};
}

// Called while the rows still have their old order. The signal goes out before the snapshot
// because views may create persistent indexes in answer to it, and those have to move too. Only
// indexes directly in this level are kept: deeper ones name their own level and row, which the
// reorder does not touch.
void TTreeListItemModel::beginReorder(const TTreeListLevel& level) {
    emit layoutAboutToBeChanged(reorderedParents(level), QAbstractItemModel::VerticalSortHint);
    reordered_.clear();
    for (const QModelIndex& index : persistentIndexList()) {
        if (index.internalPointer() == &level) {
            reordered_.push_back(index);
        }
    }
}

// The vector maps old rows to new ones: with {2, 0, 1} an index on row 0 moves to row 2. An old
// row beyond its end becomes invalid. The two lists stay parallel, entry for entry, as
// changePersistentIndexList() requires.
void TTreeListItemModel::endReorder(const TTreeListLevel& level, const std::vector<int32_t>& newRowOfOld) {
    QModelIndexList moved;
    moved.reserve(reordered_.size());
    for (const QModelIndex& old : reordered_) {
        const auto row = static_cast<size_t>(old.row());
        moved.push_back(row < newRowOfOld.size()
                            ? createIndex(newRowOfOld[row], old.column(), const_cast<TTreeListLevel*>(&level))
                            : QModelIndex());
    }
    changePersistentIndexList(reordered_, moved);
    reordered_.clear();
    emit layoutChanged(reorderedParents(level), QAbstractItemModel::VerticalSortHint);
}

void TTreeListItemModel::rowsChanged(const TTreeListLevel& level, int32_t first, int32_t last) {
    const QModelIndex parent = parentIndexOf(level);
    // Spans the first to the last column, because one changed row can alter several cells. Both
    // corners need the same parent, as Qt demands of this signal.
    emit dataChanged(index(first, 0, parent), index(last, kTreeListColumnCount - 1, parent));
}

} // namespace voluscope
