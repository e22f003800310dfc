// The tree list's rows (TTreeList) as a Qt item model: lazily fetched levels, sortable
// columns, and every change the rows report passed on as row insertions, removals, layout
// changes and changed data, never as a reset. Reads only the rows' copies, never the tree.
#pragma once

#include "view/treeList.h"

#include <QAbstractItemModel>
#include <QPersistentModelIndex>

#include <utility>
#include <vector>

namespace voluscope {

class TViewCore;

class TTreeListItemModel final : public QAbstractItemModel, private TTreeListObserver {
    Q_OBJECT
public:
    // The share of the parent (0..1, a double) for the share column's bar.
    static constexpr int kShareRole = Qt::UserRole + 1;
    // Whether the row is a pseudo element (free or unknown space), a bool.
    static constexpr int kPseudoRole = Qt::UserRole + 2;

    explicit TTreeListItemModel(TViewCore& view, QObject* parent = nullptr);

    TTreeList& list() { return list_; }
    const TTreeList& list() const { return list_; }
    // The level and row an index stands for; a null level for the invisible root.
    std::pair<TTreeListLevel*, int32_t> rowOf(const QModelIndex& index) const;
    const TTreeListRow* rowAt(const QModelIndex& index) const;
    // The index of a row in column 0 (invalid for a null level).
    QModelIndex indexOf(const TTreeListLevel* level, int32_t row) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    // TTreeListObserver.
    void beginInsertRows(const TTreeListLevel& level, int32_t first, int32_t last) override;
    void endInsertRows() override;
    void beginRemoveRows(const TTreeListLevel& level, int32_t first, int32_t last) override;
    void endRemoveRows() override;
    void beginReorder(const TTreeListLevel& level) override;
    void endReorder(const TTreeListLevel& level, const std::vector<int32_t>& newRowOfOld) override;
    void rowsChanged(const TTreeListLevel& level, int32_t first, int32_t last) override;

    QModelIndex parentIndexOf(const TTreeListLevel& level) const;
    QList<QPersistentModelIndex> reorderedParents(const TTreeListLevel& level) const;

    TTreeList list_;
    // The persistent indexes of the level being reordered, while it is.
    QModelIndexList reordered_;
};

} // namespace voluscope
