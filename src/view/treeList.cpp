// The tree list's rows: gathered from the treemap under the read lock, applied to the rows
// and told to the observer without it.
#include "view/treeList.h"

#include "cache/dataCache.h"
#include "model/deletedSinceNode.h"
#include "model/fileSystemNode.h"
#include "model/freeSpaceNode.h"
#include "model/scanComparison.h"
#include "treemap/treeMapNode.h"
#include "treemap/treeMapPaint.h"
#include "treemap/treeMapView.h"
#include "util/ruleCheck.h"
#include "util/treeLock.h"
#include "view/viewCore.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <numeric>
#include <utility>

namespace voluscope {

namespace {

TTreeListKind kindOf(const TFileSystemNode& element) {
    // First: the pseudo elements are folders in the class sense.
    if (element.isPseudo()) {
        if (dynamic_cast<const TDeletedSinceNode*>(&element)) {
            return TTreeListKind::deletedSince;
        }
        return dynamic_cast<const TFreeSpaceNode*>(&element) ? TTreeListKind::freeSpace
                                                             : TTreeListKind::unknownSpace;
    }
    if (element.isDrive()) {
        return TTreeListKind::drive;
    }
    if (element.isFolder()) {
        return TTreeListKind::folder;
    }
    return TTreeListKind::file;
}

// Whether the list shows the child: the map shows a pseudo element only while it has space
// (a deleted-since element is never empty).
bool isListed(const TTreeMapNode& child) {
    const TFileSystemNode* element = child.getNode();
    return element && (!element->isPseudo() || child.getDiskSize() != 0);
}

void countChildren(TTreeListRow& row, const TTreeMapNode& node) {
    row.files = 0;
    row.folders = 0;
    node.forEachChild([&](const TTreeMapNode* child) {
        const TFileSystemNode* element = child->getNode();
        if (!element || element->isPseudo()) {
            return;
        }
        ++(element->isContainer() && !element->isFile() ? row.folders : row.files);
    });
}

// The row's change against the view's earlier scan: 1 + kind and the difference, or 0 and 0.
void takeChange(const TTreeMapNode& node, uint8_t& kind, int64_t& difference) {
    const TTreeMapView* view = node.getView();
    const TScanComparison* comparison = view ? view->viewComparison() : nullptr;
    if (comparison && node.isDeletedSince()) {
        kind = static_cast<uint8_t>(1 + static_cast<unsigned>(TChangeKind::deleted));
        difference = -node.getDiskSize(); // what went, as one change
        return;
    }
    if (!comparison || node.getNode()->isPseudo()) {
        kind = 0;
        difference = 0;
        return;
    }
    const TElementChange change = comparison->changeOf(*node.getNode());
    kind = static_cast<uint8_t>(1 + static_cast<unsigned>(change.kind));
    difference = change.difference();
}

// A new row for `node`, at `livePos` among its listed siblings.
TTreeListRow rowOf(TTreeMapNode& node, int32_t livePos) {
    const TFileSystemNode& element = *node.getNode();
    TTreeListRow row;
    row.node = &node;
    row.element = &element;
    row.name = std::string(node.getName());
    row.kind = kindOf(element);
    row.size = node.getSize();
    row.diskSize = node.getDiskSize();
    row.modified = element.isPseudo() ? 0 : element.getLastWriteTime();
    row.childCount = node.childCount();
    row.tags = element.getTags();
    row.livePos = livePos;
    takeChange(node, row.changeKind, row.sizeChange);
    countChildren(row, node);
    return row;
}

// Takes the live node's values into the row. Returns whether anything changed; `sortKey`
// tells whether what the list is sorted by did.
bool refreshRow(TTreeListRow& row, const TTreeMapNode& node, TTreeListColumn column, bool& sortKey) {
    const TFileSystemNode& element = *node.getNode();
    bool changed = false;
    const auto take = [&](auto& field, auto value, bool isKey) {
        if (field != value) {
            field = value;
            changed = true;
            sortKey = sortKey || isKey;
        }
    };
    const int64_t diskSize = node.getDiskSize();
    const int32_t childCount = node.childCount();
    const bool recount = childCount != row.childCount || diskSize != row.diskSize;
    if (const std::string_view name = node.getName(); name != row.name) {
        row.name = std::string(name);
        changed = true;
        sortKey = true; // the name breaks ties in every order
    }
    take(row.size, node.getSize(), column == TTreeListColumn::size);
    take(row.diskSize, diskSize, column == TTreeListColumn::diskSize || column == TTreeListColumn::share);
    take(row.modified, element.isPseudo() ? uint64_t{0} : element.getLastWriteTime(),
         column == TTreeListColumn::modified);
    take(row.childCount, childCount, false);
    take(row.tags, element.getTags(), false);
    uint8_t changeKind = 0;
    int64_t sizeChange = 0;
    takeChange(node, changeKind, sizeChange);
    take(row.changeKind, changeKind, column == TTreeListColumn::change);
    take(row.sizeChange, sizeChange, column == TTreeListColumn::change);
    if (recount) {
        const int32_t files = row.files;
        const int32_t folders = row.folders;
        countChildren(row, node);
        if (files != row.files || folders != row.folders) {
            changed = true;
            sortKey = sortKey || column == TTreeListColumn::files || column == TTreeListColumn::folders;
        }
    }
    row.changed = row.changed || changed;
    return changed;
}

// The row of each treemap node of a level: an open-addressing table in one allocation, since
// a level of 100,000 rows is matched whenever the treemap's order of its children changes.
class TRowsByNode {
public:
    explicit TRowsByNode(const std::vector<TTreeListRow>& rows) {
        size_t capacity = 16;
        while (capacity < rows.size() * 2) {
            capacity *= 2;
        }
        mask_ = capacity - 1;
        slots_.assign(capacity, {nullptr, -1});
        for (size_t r = 0; r < rows.size(); ++r) {
            size_t slot = slotOf(rows[r].node);
            while (slots_[slot].node && slots_[slot].node != rows[r].node) {
                slot = (slot + 1) & mask_;
            }
            if (!slots_[slot].node) { // a node twice keeps its first row
                slots_[slot] = {rows[r].node, static_cast<int32_t>(r)};
            }
        }
    }

    // The row of `node`, or -1.
    int32_t find(const TTreeMapNode* node) const {
        for (size_t slot = slotOf(node); slots_[slot].node; slot = (slot + 1) & mask_) {
            if (slots_[slot].node == node) {
                return slots_[slot].row;
            }
        }
        return -1;
    }

private:
    struct TSlot {
        const TTreeMapNode* node;
        int32_t row;
    };

    size_t slotOf(const TTreeMapNode* node) const {
        // Nodes are pool blocks a few dozen bytes apart: the multiplication spreads the bits
        // that differ over the whole index.
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(node) >> 3) * 0x9E3779B97F4A7C15ull >> 20) &
               mask_;
    }

    std::vector<TSlot> slots_;
    size_t mask_ = 0;
};

int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whether the calling thread holds the view's tree lock at all.
bool holdsTreeLock(const TViewCore& view) {
    const TTreeLock* lock = view.guardingLock();
    return lock && lock->isHeldByThisThread();
}

} // namespace

std::string treeListChangeText(uint8_t changeKind, int64_t sizeChange) {
    if (changeKind == 0) {
        return {};
    }
    if (changeKind == 1 + static_cast<unsigned>(TChangeKind::added)) {
        return "new +" + formatSizeText(sizeChange);
    }
    if (sizeChange == 0) {
        return formatSizeText(0);
    }
    std::string text = formatSizeText(sizeChange < 0 ? -sizeChange : sizeChange);
    text.insert(0, 1, sizeChange < 0 ? '-' : '+');
    return text;
}

struct TTreeList::TLevelPlan {
    TTreeListLevel* level = nullptr;
    std::vector<int32_t> removed; // ascending
    std::vector<TTreeListRow> added;
    bool resort = false;
    bool totalChanged = false;
    bool structural = false; // rows came or went: the live rows are numbered again
};

TTreeList::TTreeList(TViewCore& view, TTreeListObserver& observer)
    : view_(view), observer_(observer), settings_(getConfig()), classesStyle_(view.usesFileClassesStyle()) {}

TTreeList::~TTreeList() = default;

bool TTreeList::sync(bool force) {
    // The count is read before the tree: a change counted later is seen by the next call.
    const uint64_t changes = view_.layoutRequestCount();
    // New settings or another style colour the swatches anew, though no element changed.
    TConfigPtr settings = getConfig();
    const bool classesStyle = view_.usesFileClassesStyle();
    const bool swatchesChanged = settings != settings_ || classesStyle != classesStyle_;
    if (synced_ && !force && changes == seenChanges_ && !deferred_ && !swatchesChanged) {
        return false;
    }
    VOLUSCOPE_CHECK(!holdsTreeLock(view_), "the tree list syncs without the tree lock");
    seenChanges_ = changes;
    synced_ = true;
    forced_ = force;
    syncStartMs_ = steadyMilliseconds();
    deferred_ = false;
    settings_ = std::move(settings);
    classesStyle_ = classesStyle;
    std::vector<TLevelPlan> plans;
    {
        const TReadGuard read(view_.dataCache());
        TTreeMapNode* focus = view_.focus();
        if (focus != top_.owner) {
            // The list's top follows the focus: every row goes, the new focus's children come.
            TLevelPlan plan;
            plan.level = &top_;
            plan.removed.resize(top_.rows.size());
            std::iota(plan.removed.begin(), plan.removed.end(), 0);
            plan.structural = true;
            top_.owner = focus;
            top_.gatheredAtMs = syncStartMs_;
            top_.liveOrder.clear();
            top_.liveRow.clear();
            if (focus) {
                top_.ownerDiskSize = focus->getDiskSize();
                int32_t pos = 0;
                focus->forEachChild([&](TTreeMapNode* child) {
                    if (isListed(*child)) {
                        top_.liveOrder.push_back(child);
                        plan.added.push_back(rowOf(*child, pos++));
                    }
                });
            }
            plans.push_back(std::move(plan));
        } else if (focus) {
            gatherLevel(top_, focus, plans);
        }
    }
    bool heard = false;
    for (TLevelPlan& plan : plans) {
        heard = applyPlan(plan) || heard;
    }
    if (swatchesChanged) {
        std::vector<const TTreeListLevel*> pending{&top_};
        while (!pending.empty()) {
            const TTreeListLevel* level = pending.back();
            pending.pop_back();
            if (!level->rows.empty()) {
                observer_.rowsChanged(*level, 0, static_cast<int32_t>(level->rows.size()) - 1);
                heard = true;
            }
            for (const TTreeListRow& row : level->rows) {
                if (row.children) {
                    pending.push_back(row.children.get());
                }
            }
        }
    }
    return heard;
}

bool TTreeList::looksAt(TTreeListLevel& level) {
    if (!forced_ && level.rows.size() >= largeLevelRows_ &&
        syncStartMs_ - level.gatheredAtMs < largeLevelIntervalMs_) {
        deferred_ = true;
        return false;
    }
    level.gatheredAtMs = syncStartMs_;
    return true;
}

void TTreeList::gatherLevel(TTreeListLevel& level, TTreeMapNode* owner, std::vector<TLevelPlan>& plans) {
    if (!looksAt(level)) {
        return;
    }
    const size_t planIndex = plans.size();
    plans.emplace_back();
    plans[planIndex].level = &level;
    bool resort = false;
    if (const int64_t total = owner->getDiskSize(); total != level.ownerDiskSize) {
        level.ownerDiskSize = total;
        plans[planIndex].totalChanged = true;
    }
    std::vector<TTreeMapNode*> live;
    live.reserve(static_cast<size_t>(owner->childCount()));
    owner->forEachChild([&](TTreeMapNode* child) {
        if (isListed(*child)) {
            live.push_back(child);
        }
    });
    // The usual case: nothing came or went, the treemap's order is the one seen last time.
    // The rows are then walked in their own order (one pass through memory); a node that went
    // back to its pool and came out for another element sends the level the long way.
    bool same =
        live == level.liveOrder && level.liveRow.size() == live.size() && live.size() == level.rows.size();
    std::vector<int32_t> matchedRows; // rows whose fetched children are looked at next
    if (same) {
        for (size_t r = 0; same && r < level.rows.size(); ++r) {
            same = level.rows[r].node->getNode() == level.rows[r].element;
        }
    }
    if (same) {
        for (size_t r = 0; r < level.rows.size(); ++r) {
            TTreeListRow& row = level.rows[r];
            refreshRow(row, *row.node, sortColumn_, resort);
            if (row.children) {
                matchedRows.push_back(static_cast<int32_t>(r));
            }
        }
    } else {
        const TRowsByNode rowOfNode(level.rows);
        std::vector<char> matched(level.rows.size(), 0);
        std::vector<TTreeListRow> added;
        for (size_t i = 0; i < live.size(); ++i) {
            TTreeMapNode* child = live[i];
            const int32_t found = rowOfNode.find(child);
            if (found >= 0 && !matched[static_cast<size_t>(found)] &&
                level.rows[static_cast<size_t>(found)].element == child->getNode()) {
                TTreeListRow& row = level.rows[static_cast<size_t>(found)];
                matched[static_cast<size_t>(found)] = 1;
                row.livePos = static_cast<int32_t>(i);
                refreshRow(row, *child, sortColumn_, resort);
                if (row.children) {
                    matchedRows.push_back(found);
                }
            } else {
                added.push_back(rowOf(*child, static_cast<int32_t>(i)));
            }
        }
        TLevelPlan& plan = plans[planIndex];
        for (size_t r = 0; r < matched.size(); ++r) {
            if (!matched[r]) {
                plan.removed.push_back(static_cast<int32_t>(r));
            }
        }
        plan.added = std::move(added);
        plan.structural = true;
        level.liveOrder = std::move(live);
    }
    plans[planIndex].resort = resort;
    // Below: the fetched children of the rows that stay (the plans of the levels come top
    // down, so a level is applied after the one holding it).
    for (const int32_t r : matchedRows) {
        TTreeListRow& row = level.rows[static_cast<size_t>(r)];
        gatherLevel(*row.children, row.node, plans);
    }
}

bool TTreeList::applyPlan(TLevelPlan& plan) {
    TTreeListLevel& level = *plan.level;
    bool heard = !plan.removed.empty() || !plan.added.empty();
    // Removals in contiguous ranges, from the back, so that the indices before stay right.
    for (size_t end = plan.removed.size(); end > 0;) {
        size_t begin = end - 1;
        while (begin > 0 && plan.removed[begin - 1] == plan.removed[begin] - 1) {
            --begin;
        }
        const int32_t first = plan.removed[begin];
        const int32_t last = plan.removed[end - 1];
        observer_.beginRemoveRows(level, first, last);
        level.rows.erase(level.rows.begin() + first, level.rows.begin() + last + 1);
        renumberChildLevels(level);
        observer_.endRemoveRows();
        end = begin;
    }
    if (plan.resort) {
        heard = reorder(level) || heard;
    }
    if (!plan.added.empty()) {
        insertSorted(level, std::move(plan.added));
    }
    if (plan.structural || plan.resort) {
        rebuildLiveRows(level);
    }
    // Changed rows in ranges; a new total changes every row's share.
    const int32_t count = static_cast<int32_t>(level.rows.size());
    if (plan.totalChanged && count > 0) {
        for (TTreeListRow& row : level.rows) {
            row.changed = false;
        }
        observer_.rowsChanged(level, 0, count - 1);
        return true;
    }
    for (int32_t r = 0; r < count;) {
        if (!level.rows[static_cast<size_t>(r)].changed) {
            ++r;
            continue;
        }
        int32_t last = r;
        while (last + 1 < count && level.rows[static_cast<size_t>(last + 1)].changed) {
            ++last;
        }
        for (int32_t i = r; i <= last; ++i) {
            level.rows[static_cast<size_t>(i)].changed = false;
        }
        observer_.rowsChanged(level, r, last);
        heard = true;
        r = last + 1;
    }
    return heard;
}

int64_t TTreeList::sortKey(const TTreeListRow& row) const {
    switch (sortColumn_) {
    case TTreeListColumn::size:
        return row.size;
    case TTreeListColumn::files:
        return row.files;
    case TTreeListColumn::folders:
        return row.folders;
    case TTreeListColumn::modified:
        return static_cast<int64_t>(row.modified);
    case TTreeListColumn::change:
        return row.sizeChange;
    case TTreeListColumn::name:
        return 0;
    case TTreeListColumn::diskSize:
    case TTreeListColumn::share:
    case TTreeListColumn::count:
        break;
    }
    return row.diskSize;
}

std::vector<int32_t> TTreeList::sortedOrder(const std::vector<TTreeListRow>& rows) const {
    // Small keys are sorted, not the rows: a row is moved once, to its place, afterwards.
    struct TKey {
        int64_t value;
        int32_t row;
    };
    std::vector<TKey> keys(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        keys[r] = {sortKey(rows[r]), static_cast<int32_t>(r)};
    }
    std::sort(keys.begin(), keys.end(), [&](const TKey& a, const TKey& b) {
        if (a.value != b.value) {
            return descending_ ? a.value > b.value : a.value < b.value;
        }
        return rowBefore(rows[static_cast<size_t>(a.row)], rows[static_cast<size_t>(b.row)]);
    });
    std::vector<int32_t> order(rows.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        order[k] = keys[k].row;
    }
    return order;
}

bool TTreeList::rowBefore(const TTreeListRow& a, const TTreeListRow& b) const {
    const auto byKey = [&](auto x, auto y) -> int { return x < y ? -1 : (y < x ? 1 : 0); };
    int order = 0;
    switch (sortColumn_) {
    case TTreeListColumn::name:
        order = a.name.compare(b.name) < 0 ? -1 : (a.name == b.name ? 0 : 1);
        break;
    case TTreeListColumn::size:
        order = byKey(a.size, b.size);
        break;
    case TTreeListColumn::diskSize:
    case TTreeListColumn::share:
    case TTreeListColumn::count:
        order = byKey(a.diskSize, b.diskSize);
        break;
    case TTreeListColumn::files:
        order = byKey(a.files, b.files);
        break;
    case TTreeListColumn::folders:
        order = byKey(a.folders, b.folders);
        break;
    case TTreeListColumn::modified:
        order = byKey(a.modified, b.modified);
        break;
    case TTreeListColumn::change:
        order = byKey(a.sizeChange, b.sizeChange);
        break;
    }
    if (order != 0) {
        return descending_ ? order > 0 : order < 0;
    }
    // Ties in a fixed order: by name, then by identity.
    if (const int byName = a.name.compare(b.name); byName != 0) {
        return byName < 0;
    }
    return std::less<const TFileSystemNode*>()(a.element, b.element);
}

bool TTreeList::reorder(TTreeListLevel& level) {
    const auto before = [this](const TTreeListRow& a, const TTreeListRow& b) { return rowBefore(a, b); };
    if (std::is_sorted(level.rows.begin(), level.rows.end(), before)) {
        return false;
    }
    const size_t count = level.rows.size();
    const std::vector<int32_t> order = sortedOrder(level.rows);
    std::vector<int32_t> newRowOfOld(count);
    std::vector<TTreeListRow> sorted;
    sorted.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        newRowOfOld[static_cast<size_t>(order[k])] = static_cast<int32_t>(k);
        sorted.push_back(std::move(level.rows[static_cast<size_t>(order[k])]));
    }
    observer_.beginReorder(level);
    level.rows = std::move(sorted);
    renumberChildLevels(level);
    observer_.endReorder(level, newRowOfOld);
    return true;
}

void TTreeList::mergeSorted(TTreeListLevel& level, size_t split) {
    std::vector<TTreeListRow>& rows = level.rows;
    const size_t count = rows.size();
    if (split == 0 || split >= count || !rowBefore(rows[split], rows[split - 1])) {
        return; // one run, or the second run comes after the first as it is
    }
    std::vector<int32_t> newRowOfOld(count);
    std::vector<TTreeListRow> merged;
    merged.reserve(count);
    size_t first = 0;
    size_t second = split;
    while (first < split || second < count) {
        const bool takeSecond = second < count && (first == split || rowBefore(rows[second], rows[first]));
        const size_t from = takeSecond ? second++ : first++;
        newRowOfOld[from] = static_cast<int32_t>(merged.size());
        merged.push_back(std::move(rows[from]));
    }
    observer_.beginReorder(level);
    rows = std::move(merged);
    renumberChildLevels(level);
    observer_.endReorder(level, newRowOfOld);
}

void TTreeList::insertSorted(TTreeListLevel& level, std::vector<TTreeListRow> added) {
    const auto before = [this](const TTreeListRow& a, const TTreeListRow& b) { return rowBefore(a, b); };
    std::vector<TTreeListRow>& rows = level.rows;
    // Each run moves the rows behind it once: a few new rows go in place, more rows (or a few
    // into a long level) go in at the end at once and are merged in with one move of each row.
    constexpr size_t kRowsInsertedInPlace = 32;
    constexpr size_t kRowsMovedInPlace = 100000;
    if (added.size() > kRowsInsertedInPlace || added.size() * rows.size() > kRowsMovedInPlace) {
        std::vector<TTreeListRow> sorted;
        sorted.reserve(added.size());
        for (const int32_t r : sortedOrder(added)) {
            sorted.push_back(std::move(added[static_cast<size_t>(r)]));
        }
        const size_t first = rows.size();
        observer_.beginInsertRows(level, static_cast<int32_t>(first),
                                  static_cast<int32_t>(first + sorted.size()) - 1);
        rows.insert(rows.end(), std::make_move_iterator(sorted.begin()),
                    std::make_move_iterator(sorted.end()));
        observer_.endInsertRows();
        mergeSorted(level, first);
        return;
    }
    std::sort(added.begin(), added.end(), before);
    // Runs of new rows that land between the same two rows go in as one range.
    for (size_t j = 0; j < added.size();) {
        const size_t pos =
            static_cast<size_t>(std::upper_bound(rows.begin(), rows.end(), added[j], before) - rows.begin());
        size_t k = j + 1;
        while (k < added.size() && (pos == rows.size() || before(added[k], rows[pos]))) {
            ++k;
        }
        observer_.beginInsertRows(level, static_cast<int32_t>(pos), static_cast<int32_t>(pos + (k - j) - 1));
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(pos),
                    std::make_move_iterator(added.begin() + static_cast<std::ptrdiff_t>(j)),
                    std::make_move_iterator(added.begin() + static_cast<std::ptrdiff_t>(k)));
        renumberChildLevels(level);
        observer_.endInsertRows();
        j = k;
    }
}

void TTreeList::renumberChildLevels(TTreeListLevel& level) {
    for (size_t r = 0; r < level.rows.size(); ++r) {
        if (level.rows[r].children) {
            level.rows[r].children->ownerRow = static_cast<int32_t>(r);
        }
    }
}

void TTreeList::rebuildLiveRows(TTreeListLevel& level) {
    level.liveRow.assign(level.liveOrder.size(), -1);
    for (size_t r = 0; r < level.rows.size(); ++r) {
        const auto pos = static_cast<size_t>(level.rows[r].livePos);
        if (pos < level.liveRow.size()) {
            level.liveRow[pos] = static_cast<int32_t>(r);
        }
    }
}

bool TTreeList::canFetch(const TTreeListLevel& level, int32_t row) const {
    if (row < 0 || static_cast<size_t>(row) >= level.rows.size()) {
        return false;
    }
    const TTreeListRow& r = level.rows[static_cast<size_t>(row)];
    return !r.children && r.childCount > 0;
}

void TTreeList::fetch(TTreeListLevel& level, int32_t row) {
    if (!canFetch(level, row)) {
        return;
    }
    auto children = std::make_unique<TTreeListLevel>();
    children->parent = &level;
    children->ownerRow = row;
    children->owner = level.rows[static_cast<size_t>(row)].node;
    std::vector<TTreeListRow> rows;
    {
        VOLUSCOPE_CHECK(!holdsTreeLock(view_), "the tree list fetches without the tree lock");
        const TReadGuard read(view_.dataCache());
        TTreeMapNode* node = liveNode(level, row);
        if (!node) {
            return; // gone: the next sync takes the row away
        }
        children->ownerDiskSize = node->getDiskSize();
        rows.reserve(static_cast<size_t>(node->childCount()));
        children->liveOrder.reserve(static_cast<size_t>(node->childCount()));
        int32_t pos = 0;
        node->forEachChild([&](TTreeMapNode* child) {
            if (isListed(*child)) {
                children->liveOrder.push_back(child);
                rows.push_back(rowOf(*child, pos++));
            }
        });
    }
    std::vector<TTreeListRow> sorted;
    sorted.reserve(rows.size());
    for (const int32_t r : sortedOrder(rows)) {
        sorted.push_back(std::move(rows[static_cast<size_t>(r)]));
    }
    rows = std::move(sorted);
    TTreeListLevel& added = *children;
    added.gatheredAtMs = steadyMilliseconds(); // a large level waits its interval from here
    level.rows[static_cast<size_t>(row)].children = std::move(children);
    if (rows.empty()) {
        return;
    }
    observer_.beginInsertRows(added, 0, static_cast<int32_t>(rows.size()) - 1);
    added.rows = std::move(rows);
    rebuildLiveRows(added);
    observer_.endInsertRows();
}

void TTreeList::sort(TTreeListColumn column, bool descending) {
    if (column == sortColumn_ && descending == descending_) {
        return;
    }
    sortColumn_ = column;
    descending_ = descending;
    // Every fetched level, top down.
    std::vector<TTreeListLevel*> pending{&top_};
    while (!pending.empty()) {
        TTreeListLevel* level = pending.back();
        pending.pop_back();
        reorder(*level);
        rebuildLiveRows(*level);
        for (TTreeListRow& row : level->rows) {
            if (row.children) {
                pending.push_back(row.children.get());
            }
        }
    }
}

TTreeList::TRowRef TTreeList::locate(TTreeMapNode* node) {
    std::vector<TTreeMapNode*> chain;
    {
        const TReadGuard read(view_.dataCache());
        TTreeMapNode* top = view_.focus();
        if (!node || !top || top != top_.owner) {
            return {};
        }
        TTreeMapNode* step = node;
        for (; step && step != top; step = step->getParent()) {
            chain.push_back(step);
        }
        if (step != top) {
            return {};
        }
    }
    std::reverse(chain.begin(), chain.end());
    TTreeListLevel* level = &top_;
    for (size_t i = 0; i < chain.size(); ++i) {
        const auto found = std::find_if(level->rows.begin(), level->rows.end(),
                                        [&](const TTreeListRow& row) { return row.node == chain[i]; });
        if (found == level->rows.end()) {
            return {};
        }
        const auto row = static_cast<int32_t>(found - level->rows.begin());
        if (i + 1 == chain.size()) {
            return {level, row};
        }
        fetch(*level, row);
        if (!level->rows[static_cast<size_t>(row)].children) {
            return {};
        }
        level = level->rows[static_cast<size_t>(row)].children.get();
    }
    return {};
}

TTreeMapNode* TTreeList::liveNode(const TTreeListLevel& level, int32_t row) const {
    VOLUSCOPE_CHECK(view_.mayReadOnThisThread(), "a row's node is looked at under the tree lock");
    if (row < 0 || static_cast<size_t>(row) >= level.rows.size()) {
        return nullptr;
    }
    const TTreeListRow& r = level.rows[static_cast<size_t>(row)];
    // Pooled treemap nodes keep their memory: a released one says so, a reused one names
    // another element.
    if (!r.node || r.node->isReleased() || r.node->getNode() != r.element) {
        return nullptr;
    }
    return r.node;
}

uint32_t TTreeList::swatchColor(const TTreeListRow& row) const {
    const TConfig& settings = *settings_;
    const TColorRamp* ramp = &settings.unknownRamp;
    switch (row.kind) {
    case TTreeListKind::drive:
        ramp = &settings.driveRamp;
        break;
    case TTreeListKind::folder:
        ramp = &settings.folderRamp;
        break;
    case TTreeListKind::file:
        ramp = &settings.findFileRamp(row.name, view_.usesFileClassesStyle());
        break;
    case TTreeListKind::freeSpace:
        ramp = &settings.freeRamp;
        break;
    case TTreeListKind::unknownSpace:
        break;
    case TTreeListKind::deletedSince:
        ramp = &deletedSinceRamp();
        break;
    }
    return (*ramp)[160] | 0xFF000000u;
}

size_t TTreeList::rowCount() const {
    size_t count = 0;
    std::vector<const TTreeListLevel*> pending{&top_};
    while (!pending.empty()) {
        const TTreeListLevel* level = pending.back();
        pending.pop_back();
        count += level->rows.size();
        for (const TTreeListRow& row : level->rows) {
            if (row.children) {
                pending.push_back(row.children.get());
            }
        }
    }
    return count;
}

size_t TTreeList::memoryBytes() const {
    size_t bytes = 0;
    std::vector<const TTreeListLevel*> pending{&top_};
    while (!pending.empty()) {
        const TTreeListLevel* level = pending.back();
        pending.pop_back();
        bytes += sizeof(TTreeListLevel) + level->rows.capacity() * sizeof(TTreeListRow) +
                 level->liveOrder.capacity() * sizeof(TTreeMapNode*) +
                 level->liveRow.capacity() * sizeof(int32_t);
        for (const TTreeListRow& row : level->rows) {
            // A name longer than the string's own buffer lives on the heap.
            if (row.name.capacity() > std::string().capacity()) {
                bytes += row.name.capacity() + 1;
            }
            if (row.children) {
                pending.push_back(row.children.get());
            }
        }
    }
    return bytes;
}

} // namespace voluscope
