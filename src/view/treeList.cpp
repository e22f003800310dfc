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
#include "util/hugePages.h"
#include "util/ruleCheck.h"
#include "util/treeLock.h"
#include "view/viewCore.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <numeric>
#include <sys/resource.h>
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

// Counts `child` among the files or the folders (the pseudo elements are neither).
void countChild(const TTreeMapNode& child, int32_t& files, int32_t& folders) {
    const TFileSystemNode* element = child.getNode();
    if (!element || element->isPseudo()) {
        return;
    }
    ++(element->isContainer() && !element->isFile() ? folders : files);
}

void countChildren(TTreeListRow& row, const TTreeMapNode& node) {
    row.files = 0;
    row.folders = 0;
    node.forEachChild([&](const TTreeMapNode* child) { countChild(*child, row.files, row.folders); });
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

// Makes the fresh row `row` (a default one) the row of `node`, in place: a row is some 100
// bytes, and a folder of 100,000 files is fetched at once.
void setRow(TTreeListRow& row, TTreeMapNode& node) {
    const TFileSystemNode& element = *node.getNode();
    row.node = &node;
    row.element = &element;
    row.name = std::string(node.getName());
    row.kind = kindOf(element);
    row.size = node.getSize();
    row.diskSize = node.getDiskSize();
    row.modified = element.isPseudo() ? 0 : element.getLastWriteTime();
    row.childCount = node.childCount();
    row.tags = element.getTags();
    takeChange(node, row.changeKind, row.sizeChange);
    countChildren(row, node);
}

// Takes the live node's values into the row. Returns whether anything changed; `sortKey`
// tells whether what the list is sorted by did. The files and folders of a node with
// `countLaterFrom` children or more are not counted here: `countLater` says they are due.
bool refreshRow(TTreeListRow& row, const TTreeMapNode& node, TTreeListColumn column, bool& sortKey,
                size_t countLaterFrom, bool& countLater) {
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
    if (recount && static_cast<size_t>(childCount) >= countLaterFrom) {
        countLater = true;
    } else if (recount) {
        const int32_t files = row.files;
        const int32_t folders = row.folders;
        countChildren(row, node);
        if (files != row.files || folders != row.folders) {
            changed = true;
            sortKey = sortKey || column == TTreeListColumn::files || column == TTreeListColumn::folders;
        }
    }
    return changed;
}

// The 8 bytes of `name` from `from` on as a big-endian number, which orders as the bytes do;
// a shorter name is padded with 0, below every byte a name holds.
uint64_t nameKey(const std::string& name, size_t from) {
    if (name.size() >= from + 8) {
        uint64_t bytes = 0;
        std::memcpy(&bytes, name.data() + from, sizeof bytes);
        return std::endian::native == std::endian::little ? __builtin_bswap64(bytes) : bytes;
    }
    uint64_t key = 0;
    for (size_t i = from; i < from + 8; ++i) {
        key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    }
    return key;
}

int64_t steadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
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

TTreeListNodeIndex::TTreeListNodeIndex(size_t count) {
    size_t capacity = 16;
    while (capacity < count * 2) {
        capacity *= 2;
    }
    mask_ = capacity - 1;
    entries_.assign(capacity, {nullptr, -1});
}

size_t TTreeListNodeIndex::home(const TTreeMapNode* node) const {
    // Nodes are pool blocks a few dozen bytes apart: the multiplication spreads the bits that
    // differ over the whole index.
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(node) >> 3) * 0x9E3779B97F4A7C15ull >> 20) &
           mask_;
}

int32_t TTreeListNodeIndex::find(const TTreeMapNode* node) const {
    for (size_t at = home(node); entries_[at].node; at = (at + 1) & mask_) {
        if (entries_[at].node == node) {
            return entries_[at].slot;
        }
    }
    return -1;
}

void TTreeListNodeIndex::assign(const TTreeMapNode* node, int32_t slot) {
    if ((used_ + 1) * 2 > entries_.size()) {
        grow();
    }
    size_t at = home(node);
    while (entries_[at].node && entries_[at].node != node) {
        at = (at + 1) & mask_;
    }
    if (!entries_[at].node) {
        entries_[at].node = node;
        ++used_;
    }
    entries_[at].slot = slot;
}

void TTreeListNodeIndex::erase(const TTreeMapNode* node, int32_t slot) {
    size_t hole = home(node);
    while (entries_[hole].node && entries_[hole].node != node) {
        hole = (hole + 1) & mask_;
    }
    if (!entries_[hole].node || entries_[hole].slot != slot) {
        return;
    }
    // The entries after the hole that could not stand in it move back into it, so that no
    // search stops at the hole short of them (linear probing without tombstones).
    for (size_t next = (hole + 1) & mask_; entries_[next].node; next = (next + 1) & mask_) {
        const size_t wanted = home(entries_[next].node);
        const bool staysAfterHole =
            hole <= next ? (hole < wanted && wanted <= next) : (hole < wanted || wanted <= next);
        if (!staysAfterHole) {
            entries_[hole] = entries_[next];
            hole = next;
        }
    }
    entries_[hole] = {nullptr, -1};
    --used_;
}

void TTreeListNodeIndex::grow() {
    const std::vector<TEntry> old = std::move(entries_);
    entries_.assign(old.size() * 2, {nullptr, -1});
    mask_ = entries_.size() - 1;
    used_ = 0;
    for (const TEntry& entry : old) {
        if (entry.node) {
            assign(entry.node, entry.slot);
        }
    }
}

struct TTreeList::TLevelPlan {
    TTreeListLevel* level = nullptr;
    std::vector<int32_t> removed; // rows, ascending
    std::vector<int32_t> added;   // slots kept for new rows, not in the order yet
    std::vector<int32_t> moved;   // slots of rows whose sort key changed
    std::vector<int32_t> changed; // slots of rows whose other values changed
    bool totalChanged = false;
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
    syncChanges_ = changes;
    syncStartUs_ = steadyMicroseconds();
    sliceBudgetUs_ = view_.isMasterScanning() || view_.isZoomScanning() ? scanningBudgetUs_ : idleBudgetUs_;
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
            endLook(top_);
            top_.nodeIndex.reset();
            top_.counts.clear();
            top_.owner = focus;
            top_.lookStartChanges = changes;
            top_.liveOrder.clear();
            if (focus) {
                top_.ownerDiskSize = focus->getDiskSize();
                focus->forEachChild([&](TTreeMapNode* child) {
                    if (isListed(*child)) {
                        top_.liveOrder.push_back(child);
                        plan.added.push_back(keep(top_.rows, *child));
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

bool TTreeList::sliceBudgetSpent(size_t newRows) const {
    // Showing a new row in a long level (its key sorted, its place searched by a dozen or
    // more comparisons with rows far apart in memory) costs 1 to 3 microseconds after the
    // gathering, depending on what else runs: counted in advance at the dear end.
    return steadyMicroseconds() - syncStartUs_ + static_cast<int64_t>(newRows) * 5 / 2 >= sliceBudgetUs_;
}

void TTreeList::endLook(TTreeListLevel& level) {
    level.lookUnderWay = false;
    level.lookedOnce = true;
    level.lookCursor = 0;
}

void TTreeList::gatherLevel(TTreeListLevel& level, TTreeMapNode* owner, std::vector<TLevelPlan>& plans) {
    if (level.lookUnderWay || static_cast<size_t>(owner->childCount()) >= largeLevelRows_ ||
        level.rows.size() >= largeLevelRows_) {
        gatherSlice(level, owner, plans);
        return;
    }
    level.lookedOnce = true;
    level.lookStartChanges = syncChanges_;
    level.nodeIndex.reset(); // a level looked at whole matches its rows afresh each time
    TLevelPlan plan;
    plan.level = &level;
    if (const int64_t total = owner->getDiskSize(); total != level.ownerDiskSize) {
        level.ownerDiskSize = total;
        plan.totalChanged = true;
    }
    std::vector<TTreeMapNode*> live;
    live.reserve(static_cast<size_t>(owner->childCount()));
    owner->forEachChild([&](TTreeMapNode* child) {
        if (isListed(*child)) {
            live.push_back(child);
        }
    });
    TTreeListRows& rows = level.rows;
    std::vector<int32_t> withChildren; // slots of rows whose fetched children are looked at next
    // The usual case: nothing came or went, the treemap's order is the one seen last time.
    // The rows are then walked in their own order (one pass through memory); a node that went
    // back to its pool and came out for another element sends the level the long way.
    bool same = live.size() == rows.size() && live == level.liveOrder;
    for (size_t r = 0; same && r < rows.size(); ++r) {
        same = rows[r].node->getNode() == rows[r].element;
    }
    if (same) {
        for (size_t r = 0; r < rows.size(); ++r) {
            const int32_t slot = rows.slotAt(r);
            refreshSlot(level, slot, *rows.inSlot(slot).node, plan, withChildren);
        }
    } else {
        TTreeListNodeIndex index(rows.size());
        for (size_t r = 0; r < rows.size(); ++r) {
            if (index.find(rows[r].node) < 0) { // a node twice keeps its first row
                index.assign(rows[r].node, rows.slotAt(r));
            }
        }
        std::vector<char> matched(static_cast<size_t>(rows.slotCount()), 0); // by slot
        for (TTreeMapNode* child : live) {
            const int32_t slot = index.find(child);
            if (slot >= 0 && !matched[static_cast<size_t>(slot)] &&
                rows.inSlot(slot).element == child->getNode()) {
                matched[static_cast<size_t>(slot)] = 1;
                refreshSlot(level, slot, *child, plan, withChildren);
            } else {
                plan.added.push_back(keep(rows, *child));
            }
        }
        for (size_t r = 0; r < rows.size(); ++r) {
            if (!matched[static_cast<size_t>(rows.slotAt(r))]) {
                plan.removed.push_back(static_cast<int32_t>(r));
            }
        }
        level.liveOrder = std::move(live);
    }
    countSlices(level, plan);
    plans.push_back(std::move(plan));
    // Below: the fetched children of the rows that stay (the plans of the levels come top
    // down, so a level is applied after the one holding it).
    for (const int32_t slot : withChildren) {
        TTreeListRow& row = rows.inSlot(slot);
        gatherLevel(*row.children, row.node, plans);
    }
}

void TTreeList::gatherSlice(TTreeListLevel& level, TTreeMapNode* owner, std::vector<TLevelPlan>& plans) {
    TTreeListRows& rows = level.rows;
    if (!level.lookUnderWay) {
        if (level.lookedOnce && level.lookStartChanges == syncChanges_ && !forced_) {
            return; // in step: nothing changed since the last look began
        }
        level.lookUnderWay = true;
        level.lookCursor = 0;
        if (++level.look == 0) {
            ++level.look; // 0 is the number of no look
        }
        level.lookStartChanges = syncChanges_;
        level.liveOrder.clear(); // the next full look goes the long way
        if (!level.nodeIndex) {
            level.nodeIndex = std::make_unique<TTreeListNodeIndex>(
                std::max(rows.size(), static_cast<size_t>(owner->childCount())));
            for (size_t r = 0; r < rows.size(); ++r) {
                if (level.nodeIndex->find(rows[r].node) < 0) {
                    level.nodeIndex->assign(rows[r].node, rows.slotAt(r));
                }
            }
        }
    }
    TLevelPlan plan;
    plan.level = &level;
    if (const int64_t total = owner->getDiskSize(); total != level.ownerDiskSize) {
        level.ownerDiskSize = total;
        plan.totalChanged = true;
    }
    TTreeListNodeIndex& index = *level.nodeIndex;
    const uint32_t look = level.look;
    std::vector<int32_t> withChildren;
    // This slice: the children from where the last one stopped, while the budget lasts. The
    // treemap's order may have changed since: a child seen twice is refreshed twice, one
    // moved to where the look has been is found at its end.
    const int32_t count = owner->childCount();
    int32_t at = level.lookCursor;
    for (size_t visited = 0; at < count; ++at, ++visited) {
        if (visited >= sliceChildren_ || ((visited & 63) == 63 && sliceBudgetSpent(plan.added.size()))) {
            break;
        }
        TTreeMapNode* child = owner->childAt(at);
        if (!isListed(*child)) {
            continue;
        }
        const int32_t slot = index.find(child);
        if (slot >= 0 && rows.inSlot(slot).element == child->getNode()) {
            rows.inSlot(slot).seenInLook = look;
            refreshSlot(level, slot, *child, plan, withChildren);
        } else {
            const int32_t kept = keep(rows, *child);
            rows.inSlot(kept).seenInLook = look;
            index.assign(child, kept);
            plan.added.push_back(kept);
        }
    }
    level.lookCursor = at;
    if (at >= count) {
        // The look is over. A shown row it did not find either went or moved in the
        // treemap's order to where the look had already been: asked directly.
        for (int32_t slot = 0; slot < rows.slotCount(); ++slot) {
            const int32_t row = rows.rowOfSlot(slot);
            if (row < 0) {
                continue;
            }
            TTreeListRow& entry = rows.inSlot(slot);
            if (entry.seenInLook == look) {
                continue;
            }
            TTreeMapNode* node = entry.node;
            if (!node->isReleased() && node->getNode() == entry.element && node->getParent() == owner &&
                isListed(*node)) {
                refreshSlot(level, slot, *node, plan, withChildren);
            } else {
                plan.removed.push_back(row);
                index.erase(node, slot);
            }
        }
        std::sort(plan.removed.begin(), plan.removed.end());
        endLook(level);
    }
    if (level.lookUnderWay || level.lookStartChanges != syncChanges_) {
        deferred_ = true; // the look goes on, or another follows for the changes it may have missed
    }
    countSlices(level, plan);
    plans.push_back(std::move(plan));
    for (const int32_t slot : withChildren) {
        TTreeListRow& row = rows.inSlot(slot);
        gatherLevel(*row.children, row.node, plans);
    }
}

void TTreeList::refreshSlot(TTreeListLevel& level, int32_t slot, const TTreeMapNode& child, TLevelPlan& plan,
                            std::vector<int32_t>& withChildren) {
    TTreeListRow& row = level.rows.inSlot(slot);
    bool sortKey = false;
    bool countLater = false;
    if (refreshRow(row, child, sortColumn_, sortKey, largeLevelRows_, countLater)) {
        (sortKey ? plan.moved : plan.changed).push_back(slot);
        noteChildren(level.rows, slot);
    }
    if (countLater) {
        wantCount(level, slot);
    }
    if (row.children) {
        withChildren.push_back(slot);
    }
}

void TTreeList::wantCount(TTreeListLevel& level, int32_t slot) {
    if (std::none_of(level.counts.begin(), level.counts.end(),
                     [&](const TTreeListCount& count) { return count.slot == slot; })) {
        level.counts.push_back({.slot = slot});
    }
}

void TTreeList::countSlices(TTreeListLevel& level, TLevelPlan& plan) {
    const bool countsSortKey =
        sortColumn_ == TTreeListColumn::files || sortColumn_ == TTreeListColumn::folders;
    for (size_t i = 0; i < level.counts.size();) {
        TTreeListCount& count = level.counts[i];
        TTreeListRow& row = level.rows.inSlot(count.slot);
        const TTreeMapNode* node = row.node;
        if (!node || node->isReleased() || node->getNode() != row.element) {
            level.counts.erase(level.counts.begin() + static_cast<std::ptrdiff_t>(i));
            continue; // gone: the level's next look takes the row away
        }
        if (count.cursor == 0) {
            count.files = 0;
            count.folders = 0;
            count.startChanges = syncChanges_;
        }
        const int32_t children = node->childCount();
        for (size_t visited = 0; count.cursor < children; ++count.cursor, ++visited) {
            if (visited >= sliceChildren_ || ((visited & 63) == 63 && sliceBudgetSpent())) {
                break;
            }
            countChild(*node->childAt(count.cursor), count.files, count.folders);
        }
        if (count.cursor < children) {
            deferred_ = true;
            return;
        }
        if (row.files != count.files || row.folders != count.folders) {
            row.files = count.files;
            row.folders = count.folders;
            (countsSortKey ? plan.moved : plan.changed).push_back(count.slot);
        }
        if (count.startChanges != syncChanges_) {
            // The children changed while they were counted: once more, from the start.
            count.cursor = 0;
            deferred_ = true;
            ++i;
        } else {
            level.counts.erase(level.counts.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

TTreeListRows::~TTreeListRows() {
    for (size_t chunk = 1; chunk < chunks_.size(); ++chunk) {
        std::destroy_n(chunks_[chunk], kChunkRows);
    }
}

int32_t TTreeList::keep(TTreeListRows& rows, TTreeMapNode& node) {
    int32_t slot = -1;
    if (!rows.freeSlots_.empty()) {
        slot = rows.freeSlots_.back(); // a released slot holds a default row
        rows.freeSlots_.pop_back();
    } else {
        const auto next = static_cast<size_t>(rows.slotCount());
        if (next < TTreeListRows::kChunkRows) {
            rows.first_.emplace_back();
        } else if (next % TTreeListRows::kChunkRows == 0) {
            if (!rows.chunkMemory_) {
                rows.chunkMemory_ = std::make_unique<TSlabSource>(TTreeListRows::kChunkBytes);
            }
            if (rows.chunks_.empty()) {
                rows.chunks_.push_back(nullptr); // chunk 0 is the vector
            }
            auto* chunk = reinterpret_cast<TTreeListRow*>(rows.chunkMemory_->take());
            std::uninitialized_default_construct_n(chunk, TTreeListRows::kChunkRows);
            rows.chunks_.push_back(chunk);
        }
        rows.rowOfSlot_.push_back(-1);
        rows.childrenOfSlot_.push_back(TTreeListRows::TChildren::none);
        slot = static_cast<int32_t>(next);
    }
    setRow(rows.inSlot(slot), node);
    noteChildren(rows, slot);
    return slot;
}

void TTreeList::noteChildren(TTreeListRows& rows, int32_t slot) {
    const TTreeListRow& row = rows.inSlot(slot);
    using TChildren = TTreeListRows::TChildren;
    rows.childrenOfSlot_[static_cast<size_t>(slot)] =
        row.children ? TChildren::fetched : (row.childCount > 0 ? TChildren::notFetched : TChildren::none);
}

void TTreeList::release(TTreeListRows& rows, int32_t slot) {
    rows.inSlot(slot) = TTreeListRow(); // its name and fetched children go
    rows.rowOfSlot_[static_cast<size_t>(slot)] = -1;
    rows.childrenOfSlot_[static_cast<size_t>(slot)] = TTreeListRows::TChildren::none;
    rows.freeSlots_.push_back(slot);
}

void TTreeList::renumberFrom(TTreeListRows& rows, size_t first) {
    for (size_t r = first; r < rows.order_.size(); ++r) {
        rows.rowOfSlot_[static_cast<size_t>(rows.order_[r])] = static_cast<int32_t>(r);
    }
}

bool TTreeList::applyPlan(TLevelPlan& plan) {
    TTreeListLevel& level = *plan.level;
    TTreeListRows& rows = level.rows;
    bool heard = !plan.removed.empty() || !plan.added.empty() || !plan.moved.empty() || !plan.changed.empty();
    // Removals in contiguous ranges, from the back, so that the indices before stay right.
    for (size_t end = plan.removed.size(); end > 0;) {
        size_t begin = end - 1;
        while (begin > 0 && plan.removed[begin - 1] == plan.removed[begin] - 1) {
            --begin;
        }
        const int32_t first = plan.removed[begin];
        const int32_t last = plan.removed[end - 1];
        observer_.beginRemoveRows(level, first, last);
        for (int32_t r = first; r <= last; ++r) {
            release(rows, rows.order_[static_cast<size_t>(r)]);
        }
        rows.order_.erase(rows.order_.begin() + first, rows.order_.begin() + last + 1);
        renumberFrom(rows, static_cast<size_t>(first));
        observer_.endRemoveRows();
        end = begin;
    }
    if (!plan.removed.empty()) {
        std::erase_if(level.counts,
                      [&](const TTreeListCount& count) { return rows.rowOfSlot(count.slot) < 0; });
    }
    if (!plan.added.empty() || !plan.moved.empty()) {
        placeRows(level, std::move(plan.added), plan.moved);
    }
    // Changed rows in ranges; a new total changes every row's share.
    const int32_t count = static_cast<int32_t>(rows.size());
    if (plan.totalChanged && count > 0) {
        observer_.rowsChanged(level, 0, count - 1);
        return true;
    }
    std::vector<int32_t> changedRows;
    changedRows.reserve(plan.changed.size() + plan.moved.size());
    for (const std::vector<int32_t>* slots : {&plan.changed, &plan.moved}) {
        for (const int32_t slot : *slots) {
            if (const int32_t row = rows.rowOfSlot(slot); row >= 0) {
                changedRows.push_back(row);
            }
        }
    }
    std::sort(changedRows.begin(), changedRows.end());
    changedRows.erase(std::unique(changedRows.begin(), changedRows.end()), changedRows.end());
    for (size_t i = 0; i < changedRows.size();) {
        size_t last = i;
        while (last + 1 < changedRows.size() && changedRows[last + 1] == changedRows[last] + 1) {
            ++last;
        }
        observer_.rowsChanged(level, changedRows[i], changedRows[last]);
        i = last + 1;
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

std::vector<int32_t> TTreeList::sortedSlots(const TTreeListRows& rows, std::vector<int32_t> slots) const {
    // Small keys are sorted, not the rows: the value, and 8 bytes of the name past what all
    // names share, settle nearly every comparison without reading a row.
    struct TKey {
        int64_t value;
        uint64_t name;
        int32_t slot;
    };
    size_t shared = slots.empty() ? 0 : rows.inSlot(slots.front()).name.size();
    for (size_t k = 1; k < slots.size() && shared > 0; ++k) {
        const std::string& name = rows.inSlot(slots[k]).name;
        const std::string& first = rows.inSlot(slots.front()).name;
        shared = std::min(shared, name.size());
        shared = static_cast<size_t>(
            std::mismatch(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(shared), name.begin())
                .first -
            first.begin());
    }
    std::vector<TKey, THugePageAllocator<TKey>> keys(slots.size());
    for (size_t k = 0; k < slots.size(); ++k) {
        const TTreeListRow& row = rows.inSlot(slots[k]);
        keys[k] = {sortKey(row), nameKey(row.name, shared), slots[k]};
    }
    const bool nameDescending = sortColumn_ == TTreeListColumn::name && descending_;
    std::sort(keys.begin(), keys.end(), [&](const TKey& a, const TKey& b) {
        if (a.value != b.value) {
            return descending_ ? a.value > b.value : a.value < b.value;
        }
        if (a.name != b.name) {
            return nameDescending ? a.name > b.name : a.name < b.name;
        }
        return rowBefore(rows.inSlot(a.slot), rows.inSlot(b.slot));
    });
    for (size_t k = 0; k < keys.size(); ++k) {
        slots[k] = keys[k].slot;
    }
    return slots;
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

void TTreeList::setOrder(TTreeListLevel& level, std::vector<int32_t> order) {
    TTreeListRows& rows = level.rows;
    if (order == rows.order_) {
        return;
    }
    std::vector<int32_t> newRowOfOld(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        newRowOfOld[static_cast<size_t>(rows.rowOfSlot(order[k]))] = static_cast<int32_t>(k);
    }
    observer_.beginReorder(level);
    rows.order_ = std::move(order);
    renumberFrom(rows, 0);
    observer_.endReorder(level, newRowOfOld);
}

bool TTreeList::reorder(TTreeListLevel& level) {
    const TTreeListRows& rows = level.rows;
    const auto before = [&](int32_t a, int32_t b) { return rowBefore(rows.inSlot(a), rows.inSlot(b)); };
    if (std::is_sorted(rows.order_.begin(), rows.order_.end(), before)) {
        return false;
    }
    // The keys are taken in slot order, which is memory order: a level of 100,000 rows in
    // another order than its slots' would take a cache miss or two per row.
    std::vector<int32_t> slots;
    slots.reserve(rows.size());
    for (int32_t slot = 0; slot < rows.slotCount(); ++slot) {
        if (rows.rowOfSlot(slot) >= 0) {
            slots.push_back(slot);
        }
    }
    setOrder(level, sortedSlots(rows, std::move(slots)));
    return true;
}

void TTreeList::placeRows(TTreeListLevel& level, std::vector<int32_t> added, std::vector<int32_t> moved) {
    TTreeListRows& rows = level.rows;
    std::vector<int32_t>& order = rows.order_;
    const auto before = [&](int32_t a, int32_t b) { return rowBefore(rows.inSlot(a), rows.inSlot(b)); };
    added = sortedSlots(rows, std::move(added));
    // Each run inserted in place moves the slots behind it and renumbers them: a few new rows
    // go in so; more rows (or a few into a long level) go in at the end at once and are
    // merged in with one reorder, which moves each slot once.
    constexpr size_t kRowsInsertedInPlace = 32;
    constexpr size_t kSlotsMovedInPlace = 400000;
    if (moved.empty() && added.size() <= kRowsInsertedInPlace &&
        added.size() * order.size() <= kSlotsMovedInPlace) {
        // Runs of new rows that land between the same two rows go in as one range.
        for (size_t j = 0; j < added.size();) {
            const size_t pos = static_cast<size_t>(
                std::upper_bound(order.begin(), order.end(), added[j], before) - order.begin());
            size_t k = j + 1;
            while (k < added.size() && (pos == order.size() || before(added[k], order[pos]))) {
                ++k;
            }
            observer_.beginInsertRows(level, static_cast<int32_t>(pos),
                                      static_cast<int32_t>(pos + (k - j)) - 1);
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(pos),
                         added.begin() + static_cast<std::ptrdiff_t>(j),
                         added.begin() + static_cast<std::ptrdiff_t>(k));
            renumberFrom(rows, pos);
            observer_.endInsertRows();
            j = k;
        }
        return;
    }
    const size_t shown = order.size();
    if (!added.empty()) {
        observer_.beginInsertRows(level, static_cast<int32_t>(shown),
                                  static_cast<int32_t>(shown + added.size()) - 1);
        order.insert(order.end(), added.begin(), added.end());
        renumberFrom(rows, shown);
        observer_.endInsertRows();
    }
    if (moved.empty()) {
        mergeAppended(level, shown, added);
        return;
    }
    // The rows that stay keep their order; the moved and the new ones, sorted, are merged in.
    std::vector<int32_t> movedRows;
    movedRows.reserve(moved.size());
    for (const int32_t slot : moved) {
        movedRows.push_back(rows.rowOfSlot(slot));
    }
    std::sort(movedRows.begin(), movedRows.end());
    movedRows.erase(std::unique(movedRows.begin(), movedRows.end()), movedRows.end());
    std::vector<int32_t> incoming;
    incoming.reserve(movedRows.size() + added.size());
    for (const int32_t row : movedRows) {
        incoming.push_back(order[static_cast<size_t>(row)]);
    }
    incoming.insert(incoming.end(), added.begin(), added.end());
    incoming = sortedSlots(rows, std::move(incoming));
    std::vector<int32_t> staying;
    staying.reserve(shown - movedRows.size());
    auto nextMoved = movedRows.begin();
    for (size_t r = 0; r < shown; ++r) {
        if (nextMoved != movedRows.end() && *nextMoved == static_cast<int32_t>(r)) {
            ++nextMoved;
            continue;
        }
        staying.push_back(order[r]);
    }
    // Each incoming row finds its place by a binary search from the last one's: a few
    // rows merge into 100,000 with a few comparisons each.
    std::vector<int32_t> merged;
    merged.reserve(order.size());
    auto from = staying.begin();
    for (const int32_t slot : incoming) {
        const auto at = std::upper_bound(from, staying.end(), slot, before);
        merged.insert(merged.end(), from, at);
        merged.push_back(slot);
        from = at;
    }
    merged.insert(merged.end(), from, staying.end());
    setOrder(level, std::move(merged));
}

void TTreeList::mergeAppended(TTreeListLevel& level, size_t shown, const std::vector<int32_t>& added) {
    TTreeListRows& rows = level.rows;
    std::vector<int32_t>& order = rows.order_;
    const auto before = [&](int32_t a, int32_t b) { return rowBefore(rows.inSlot(a), rows.inSlot(b)); };
    // Where each new row goes among the rows before `shown`: binary searches, each from the
    // last one's place, so that rows far apart in memory are read a few dozen times per new
    // row, not once per row of the level.
    const size_t count = added.size();
    std::vector<size_t> place(count);
    auto from = order.begin();
    const auto end = order.begin() + static_cast<std::ptrdiff_t>(shown);
    for (size_t j = 0; j < count; ++j) {
        from = std::upper_bound(from, end, added[j], before);
        place[j] = static_cast<size_t>(from - order.begin());
    }
    if (count == 0 || place[0] == shown) {
        return; // they all come after the rows there were, where they are
    }
    // Merged in place from the back: the row r that stays moves by the number of new rows
    // placed before it; nothing before the first new row's place moves.
    std::vector<int32_t> newRowOfOld(shown + count);
    std::iota(newRowOfOld.begin(), newRowOfOld.begin() + static_cast<std::ptrdiff_t>(place[0]), 0);
    observer_.beginReorder(level);
    size_t pending = count; // new rows not yet placed: those at or before the row at hand
    const auto placeNew = [&] {
        --pending;
        const size_t to = place[pending] + pending;
        order[to] = added[pending];
        newRowOfOld[shown + pending] = static_cast<int32_t>(to);
    };
    for (size_t r = shown; r-- > place[0];) {
        while (pending > 0 && place[pending - 1] > r) {
            placeNew();
        }
        order[r + pending] = order[r];
        newRowOfOld[r] = static_cast<int32_t>(r + pending);
    }
    while (pending > 0) {
        placeNew();
    }
    renumberFrom(rows, place[0]);
    observer_.endReorder(level, newRowOfOld);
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
    children->ownerSlot = level.rows.slotAt(static_cast<size_t>(row));
    children->owner = level.rows[static_cast<size_t>(row)].node;
    // The count is read before the tree, as in sync: a change counted later is looked at.
    const uint64_t changes = view_.layoutRequestCount();
    std::vector<int32_t> slots;
    {
        VOLUSCOPE_CHECK(!holdsTreeLock(view_), "the tree list fetches without the tree lock");
        const TReadGuard read(view_.dataCache());
        TTreeMapNode* node = liveNode(level, row);
        if (!node) {
            return; // gone: the next sync takes the row away
        }
        children->ownerDiskSize = node->getDiskSize();
        const auto count = static_cast<size_t>(node->childCount());
        // A large level is looked at in slices, never as a whole against this order.
        const bool keepsOrder = count < largeLevelRows_;
        slots.reserve(count);
        children->rows.first_.reserve(std::min(count, TTreeListRows::kChunkRows));
        if (count > TTreeListRows::kChunkRows) {
            // Rows for a few megabytes come from huge-page regions from the first chunk on.
            const size_t chunked = (count - TTreeListRows::kChunkRows) * sizeof(TTreeListRow);
            children->rows.chunkMemory_ = std::make_unique<TSlabSource>(
                TTreeListRows::kChunkBytes,
                chunked >= TSlabSource::kRegionBytes ? 0 : TSlabSource::kRegionBytes);
        }
        children->rows.rowOfSlot_.reserve(count);
        children->rows.childrenOfSlot_.reserve(count);
        if (keepsOrder) {
            children->liveOrder.reserve(count);
        }
        node->forEachChild([&](TTreeMapNode* child) {
            if (isListed(*child)) {
                if (keepsOrder) {
                    children->liveOrder.push_back(child);
                }
                slots.push_back(keep(children->rows, *child));
            }
        });
    }
    // The rows stay in the slots they were made in, in the treemap's order: the looks that
    // follow walk the treemap's children and find their rows in memory order, and a sort
    // reads the rows by slot (moving them into the slots of their places would cost more
    // than the insertion).
    std::vector<int32_t> order = sortedSlots(children->rows, std::move(slots));
    TTreeListLevel& added = *children;
    added.lookedOnce = true;
    added.lookStartChanges = changes;
    level.rows[static_cast<size_t>(row)].children = std::move(children);
    noteChildren(level.rows, added.ownerSlot);
    if (order.empty()) {
        return;
    }
    observer_.beginInsertRows(added, 0, static_cast<int32_t>(order.size()) - 1);
    added.rows.order_ = std::move(order);
    renumberFrom(added.rows, 0);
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
        int32_t row = -1;
        for (size_t r = 0; r < level->rows.size(); ++r) {
            if (level->rows[r].node == chain[i]) {
                row = static_cast<int32_t>(r);
                break;
            }
        }
        if (row < 0) {
            return {};
        }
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
        const TTreeListRows& rows = level->rows;
        bytes += sizeof(TTreeListLevel) + rows.first_.capacity() * sizeof(TTreeListRow) +
                 (rows.chunks_.empty() ? 0 : rows.chunks_.size() - 1) * TTreeListRows::kChunkBytes +
                 (rows.chunkMemory_ ? sizeof(TSlabSource) : 0) + rows.chunks_.capacity() * sizeof(void*) +
                 (rows.order_.capacity() + rows.rowOfSlot_.capacity() + rows.freeSlots_.capacity()) *
                     sizeof(int32_t) +
                 rows.childrenOfSlot_.capacity() + level->liveOrder.capacity() * sizeof(TTreeMapNode*) +
                 (level->nodeIndex ? level->nodeIndex->memoryBytes() : 0) +
                 level->counts.capacity() * sizeof(TTreeListCount);
        for (const TTreeListRow& row : rows) {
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
