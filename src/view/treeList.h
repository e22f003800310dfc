// The rows of the tree list beside a view's map, without any widget: one row per child of
// the view's focus and, below a row whose children were fetched (an expanded folder), one
// per child of that element, each a copy of what the columns show, in the list's own sort
// order. The window's item model shows these rows; this class keeps them equal to the
// treemap and tells an observer every change as row insertions, removals, reorders and
// changed rows, never as a reset.
//
// Threads and locks. The user-interface thread alone calls every operation. sync() and
// fetch() read the treemap under the tree's read lock, taken once for the gathering and
// let go before the observer hears anything; rows are copies, so the observer and whoever
// reads rows needs no lock. A row's treemap node is an identity, compared and never read
// until liveNode() (read lock held) says it is still the same live node.
#pragma once

#include "config/config.h"
#include "util/slabSource.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace voluscope {

class TFileSystemNode;
class TTreeMapNode;
class TViewCore;

// `change`: how much the element's disk size moved since the earlier scan the view is held
// against (empty without one); sorted by it, the list puts what grew most first.
enum class TTreeListColumn : int { name, size, diskSize, share, files, folders, modified, change, count };
inline constexpr int kTreeListColumnCount = static_cast<int>(TTreeListColumn::count);

// What the change column shows for a row: nothing without a comparison, "new +12Kb" for a
// new element, else the difference with its sign ("+2Mb", "-8Kb", "0b").
std::string treeListChangeText(uint8_t changeKind, int64_t sizeChange);

// What a row stands for; the pseudo elements are marked as such in the list.
enum class TTreeListKind : uint8_t { drive, folder, file, freeSpace, unknownSpace, deletedSince };

struct TTreeListLevel;

struct TTreeListRow {
    TTreeMapNode* node = nullptr;             // identity only (see liveNode)
    const TFileSystemNode* element = nullptr; // identity only
    std::string name;
    int64_t size = 0;
    int64_t diskSize = 0;
    uint64_t modified = 0; // FILETIME of the last write, 0 for none
    int32_t files = 0;     // files directly inside, as the view shows them
    int32_t folders = 0;   // folders directly inside, as the view shows them
    int32_t childCount = 0;
    // The number of the level's look that last found the row among the treemap's children.
    uint32_t seenInLook = 0;
    TTreeListKind kind = TTreeListKind::file;
    uint8_t tags = 0;
    // 0 without a comparison, else 1 + the TChangeKind (model/scanComparison.h).
    uint8_t changeKind = 0;
    int64_t sizeChange = 0; // disk bytes gained since the earlier scan (lost: negative)
    // The rows of the element's children, once fetched; null before.
    std::unique_ptr<TTreeListLevel> children;

    bool isContainer() const {
        return kind == TTreeListKind::drive || kind == TTreeListKind::folder || childCount > 0;
    }
    bool isPseudo() const {
        return kind == TTreeListKind::freeSpace || kind == TTreeListKind::unknownSpace ||
               kind == TTreeListKind::deletedSince;
    }
};

// The rows of a level in the list's order. Each row stays in its slot of the store while
// the order changes, so that sorting, merging or inserting into a level of 100,000 rows
// moves 4-byte slot numbers, not rows. A reference to a row holds until a row is added.
class TTreeListRows {
public:
    TTreeListRows() = default;
    ~TTreeListRows();
    TTreeListRows(const TTreeListRows&) = delete;
    TTreeListRows& operator=(const TTreeListRows&) = delete;

    size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    TTreeListRow& operator[](size_t row) { return inSlot(order_[row]); }
    const TTreeListRow& operator[](size_t row) const { return inSlot(order_[row]); }

    template <typename Rows, typename Row>
    class TIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TTreeListRow;
        using difference_type = std::ptrdiff_t;
        using pointer = Row*;
        using reference = Row&;
        TIterator() = default;
        TIterator(Rows* rows, size_t row) : rows_(rows), row_(row) {}
        Row& operator*() const { return (*rows_)[row_]; }
        Row* operator->() const { return &(*rows_)[row_]; }
        TIterator& operator++() {
            ++row_;
            return *this;
        }
        TIterator operator++(int) {
            TIterator before = *this;
            ++row_;
            return before;
        }
        bool operator==(const TIterator& other) const { return row_ == other.row_; }

    private:
        Rows* rows_ = nullptr;
        size_t row_ = 0;
    };
    using iterator = TIterator<TTreeListRows, TTreeListRow>;
    using const_iterator = TIterator<const TTreeListRows, const TTreeListRow>;
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size()}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The slot of a row and the row in a slot (-1 for a slot not in the order).
    int32_t slotAt(size_t row) const { return order_[row]; }
    int32_t rowOfSlot(int32_t slot) const { return rowOfSlot_[static_cast<size_t>(slot)]; }
    TTreeListRow& inSlot(int32_t slot) {
        const auto at = static_cast<size_t>(slot);
        return at < kChunkRows ? first_[at] : chunks_[at / kChunkRows][at % kChunkRows];
    }
    const TTreeListRow& inSlot(int32_t slot) const { return const_cast<TTreeListRows*>(this)->inSlot(slot); }
    // Slots made so far, free or not.
    int32_t slotCount() const { return static_cast<int32_t>(rowOfSlot_.size()); }

    // Whether the row has children to show (fetched or not), answered mostly without reading
    // the row: a tree view asks it of every row of an expanded level at each layout, and the
    // rows of a long level sorted otherwise than by slot lie far apart in memory.
    bool hasChildren(size_t row) const;

private:
    friend class TTreeList;
    // The store: the first slots in a vector that grows (most levels are small), the rest
    // in chunks that never move, so that a level growing past 100,000 rows during a scan
    // never moves its rows. The chunks are slabs, most of them cut from regions the kernel
    // may back with huge pages: 100,000 new rows otherwise take some 3,000 page faults.
    static constexpr size_t kChunkBytes = size_t{128} * 1024;
    static constexpr size_t kChunkRows = kChunkBytes / sizeof(TTreeListRow);
    std::vector<TTreeListRow> first_;
    std::unique_ptr<TSlabSource> chunkMemory_;
    std::vector<TTreeListRow*> chunks_; // by slot / kChunkRows, each of kChunkRows rows; [0] unused
    std::vector<int32_t> order_;        // row -> slot
    std::vector<int32_t> rowOfSlot_;    // slot -> row, -1 for a free slot or one not shown yet
    std::vector<int32_t> freeSlots_;
    // By slot, what hasChildren needs of the row: kept by TTreeList::noteChildren.
    enum class TChildren : uint8_t { none, notFetched, fetched };
    std::vector<TChildren> childrenOfSlot_;
};

// The slot of each treemap node of a level: an open-addressing table in one allocation, since
// a level of 100,000 rows is matched whenever the treemap's order of its children changes.
class TTreeListNodeIndex {
public:
    // Room for `count` nodes before the table grows.
    explicit TTreeListNodeIndex(size_t count);
    // The slot of `node`, or -1.
    int32_t find(const TTreeMapNode* node) const;
    // Maps `node` to `slot`, replacing what it mapped to.
    void assign(const TTreeMapNode* node, int32_t slot);
    // Forgets `node` while it maps to `slot`.
    void erase(const TTreeMapNode* node, int32_t slot);
    size_t size() const { return used_; }
    size_t memoryBytes() const { return entries_.capacity() * sizeof(TEntry); }

private:
    struct TEntry {
        const TTreeMapNode* node;
        int32_t slot;
    };
    size_t home(const TTreeMapNode* node) const;
    void grow();

    std::vector<TEntry> entries_;
    size_t mask_ = 0;
    size_t used_ = 0;
};

// A count of the files and folders of a row with many children, going on over several
// syncs (see TTreeList::setLargeLevel): the row's slot, the next child, the sums so far, the
// view's change count when the count began.
struct TTreeListCount {
    int32_t slot = -1;
    int32_t cursor = 0;
    int32_t files = 0;
    int32_t folders = 0;
    uint64_t startChanges = 0;
};

// The rows of one expanded element (or of the focus, at the top).
struct TTreeListLevel {
    TTreeListLevel* parent = nullptr; // null at the top
    int32_t ownerSlot = -1;           // the slot in `parent` of the row whose children these are
    TTreeMapNode* owner = nullptr;    // identity of the element whose children these are
    int64_t ownerDiskSize = 0;        // what the share column divides by
    TTreeListRows rows;               // in the list's sort order
    // The treemap's child order at the last full look, so that a level whose children did
    // not come or go is checked in one pass without any lookup.
    std::vector<TTreeMapNode*> liveOrder;
    // A look at a large level (see TTreeList::setLargeLevel) goes over the treemap's
    // children a slice per sync: where the next slice begins, the look's number (rows found
    // in it carry it), the view's change count when it began. The rows by node are kept
    // from one look to the next while the level is large.
    bool lookUnderWay = false;
    bool lookedOnce = false; // a look ended once: the level is in step as of lookStartChanges
    int32_t lookCursor = 0;
    uint32_t look = 0;
    uint64_t lookStartChanges = 0;
    std::unique_ptr<TTreeListNodeIndex> nodeIndex;
    std::vector<TTreeListCount> counts; // of rows with many children, under way

    // The row in `parent` whose children these are (-1 at the top).
    int32_t ownerRow() const { return parent ? parent->rows.rowOfSlot(ownerSlot) : -1; }
};

inline bool TTreeListRows::hasChildren(size_t row) const {
    switch (childrenOfSlot_[static_cast<size_t>(order_[row])]) {
    case TChildren::none:
        return false;
    case TChildren::notFetched:
        return true;
    case TChildren::fetched:
        break;
    }
    return !(*this)[row].children->rows.empty();
}

// Hears the changes of the rows; every begin has its end right after the change.
class TTreeListObserver {
public:
    virtual ~TTreeListObserver() = default;
    virtual void beginInsertRows(const TTreeListLevel& level, int32_t first, int32_t last) = 0;
    virtual void endInsertRows() = 0;
    virtual void beginRemoveRows(const TTreeListLevel& level, int32_t first, int32_t last) = 0;
    virtual void endRemoveRows() = 0;
    // The rows of `level` are put in a new order; `newRowOfOld[i]` is where old row i went.
    virtual void beginReorder(const TTreeListLevel& level) = 0;
    virtual void endReorder(const TTreeListLevel& level, const std::vector<int32_t>& newRowOfOld) = 0;
    // Rows first..last show other values (any column).
    virtual void rowsChanged(const TTreeListLevel& level, int32_t first, int32_t last) = 0;
};

class TTreeList {
public:
    TTreeList(TViewCore& view, TTreeListObserver& observer);
    ~TTreeList();
    TTreeList(const TTreeList&) = delete;
    TTreeList& operator=(const TTreeList&) = delete;

    // The rows of the focus's children.
    const TTreeListLevel& top() const { return top_; }
    TTreeListLevel& top() { return top_; }

    // Brings every fetched level in step with the treemap: the top follows the focus, rows
    // come, go, change and move to keep the sort. Takes the read lock for the gathering only
    // (the caller holds none). Does nothing when the view reported no change since the last
    // call and no large level's look is under way, unless `force`. A large level (see
    // setLargeLevel) is looked at a slice per call, so that one call's work stays within
    // its budget; once the tree stops changing, the calls that follow bring it in step
    // (`force` starts a new look at every level). True when the observer heard of a change.
    bool sync(bool force = false);

    // Levels of at least `rows` children are looked at in slices: each call of sync goes on
    // where the last one stopped, through at most `childrenPerSync` children and for no
    // longer than the sync's time budget (the files and folders of a row with that many
    // children are counted so too), so that a folder of 100,000 files filling during a
    // scan neither takes a repaint tick nor holds the tree's read lock against the scan for
    // long. A look that ended while the tree changed is followed by another. 2,000 rows and
    // 20,000 children unless set.
    void setLargeLevel(size_t rows, size_t childrenPerSync) {
        largeLevelRows_ = rows;
        sliceChildren_ = childrenPerSync;
    }
    // Whether the last sync left a look or a count under way, or a look due: a later sync
    // goes on with it even when the tree does not change.
    bool catchingUp() const { return deferred_; }
    // How long one sync looks at large levels' children under the read lock before it
    // leaves the rest to the next call (microseconds of wall time): `whileScanning` while a
    // scan of the view fills the tree (2,000 unless set), `otherwise` when none does (16,000
    // unless set: then no scan waits for the lock and the list is what changes on screen,
    // so a folder of 100,000 files the scan filled faster than the list followed is in step
    // a dozen ticks after the scan instead of over a hundred, still without a tick long
    // enough to be seen). Each look and count still goes on by some 60 children per sync at
    // least, so that a loaded machine slows the list down but never stops it.
    void setSliceBudget(int64_t whileScanning, int64_t otherwise) {
        scanningBudgetUs_ = whileScanning;
        idleBudgetUs_ = otherwise;
    }

    // Whether the row has children in the treemap that are not fetched yet.
    bool canFetch(const TTreeListLevel& level, int32_t row) const;
    // Fetches the children of the row (sorted) under the read lock; the observer hears one
    // insertion. The caller holds no tree lock.
    void fetch(TTreeListLevel& level, int32_t row);

    // Sorts every fetched level by `column` (descending or not) and keeps that order from now on.
    void sort(TTreeListColumn column, bool descending);
    TTreeListColumn sortColumn() const { return sortColumn_; }
    bool sortDescending() const { return descending_; }

    // Where `node` stands: the level and row, fetching the levels above it on the way; null
    // level when the node is not below the top's element (or is gone). No lock held.
    struct TRowRef {
        TTreeListLevel* level = nullptr;
        int32_t row = -1;
    };
    TRowRef locate(TTreeMapNode* node);
    // The row's treemap node while it is still that live node; null once it went. Read lock
    // held by the caller.
    TTreeMapNode* liveNode(const TTreeListLevel& level, int32_t row) const;

    // The settings the rows were last taken with (colours of the swatches).
    const TConfig& settings() const { return *settings_; }
    // The 0xAARRGGBB colour of the row's swatch: the middle of its element's ramp.
    uint32_t swatchColor(const TTreeListRow& row) const;

    // Rows held and the bytes they take with their names and bookkeeping (measurements).
    size_t rowCount() const;
    size_t memoryBytes() const;

private:
    struct TLevelPlan;
    // Gathering (read lock held). The full look at a level, and a slice of the look at a
    // large one.
    void gatherLevel(TTreeListLevel& level, TTreeMapNode* owner, std::vector<TLevelPlan>& plans);
    void gatherSlice(TTreeListLevel& level, TTreeMapNode* owner, std::vector<TLevelPlan>& plans);
    // Takes the live `child`'s values into the row in `slot` of the level being gathered: a
    // row that changed joins the plan (as moved when its sort key changed), one with many
    // children is counted over several syncs, one with fetched children joins `withChildren`
    // (its level is gathered next).
    void refreshSlot(TTreeListLevel& level, int32_t slot, const TTreeMapNode& child, TLevelPlan& plan,
                     std::vector<int32_t>& withChildren);
    // Goes on with the level's counts of rows with many children while the budget lasts;
    // rows whose count ended with other figures join the plan.
    void countSlices(TTreeListLevel& level, TLevelPlan& plan);
    static void wantCount(TTreeListLevel& level, int32_t slot);
    // Whether this sync's time for slices is spent, `newRows` rows to show counted in.
    bool sliceBudgetSpent(size_t newRows = 0) const;
    // Applying (no lock).
    // True when the observer heard of a change.
    bool applyPlan(TLevelPlan& plan);
    // Shows the rows of `added` (slots not in the order yet) and moves those of `moved` (in
    // the order, their sort key changed) to their places: a few new rows go in where they
    // belong, more are appended and merged in with one reorder.
    void placeRows(TTreeListLevel& level, std::vector<int32_t> added, std::vector<int32_t> moved);
    // Merges the rows appended from `shown` on (`added`, in the sort order) into those before.
    void mergeAppended(TTreeListLevel& level, size_t shown, const std::vector<int32_t>& added);
    // Puts the rows in the sort order; true when they were not in it.
    bool reorder(TTreeListLevel& level);
    // Gives the level the order `order` (the same slots), telling the observer; nothing
    // when it is the order the level has.
    void setOrder(TTreeListLevel& level, std::vector<int32_t> order);
    // The list's order: the sort column's value (descending or not), then the name, then the
    // element, so that equal values keep one order.
    bool rowBefore(const TTreeListRow& a, const TTreeListRow& b) const;
    int64_t sortKey(const TTreeListRow& row) const;
    // `slots` of the level's store in the list's order.
    std::vector<int32_t> sortedSlots(const TTreeListRows& rows, std::vector<int32_t> slots) const;
    // Store slots: a new row's for `node` (made in its slot), and giving one back.
    static int32_t keep(TTreeListRows& rows, TTreeMapNode& node);
    static void release(TTreeListRows& rows, int32_t slot);
    // Takes the children the row in `slot` has (count, fetched level) into the store's note
    // of them; after every change of either.
    static void noteChildren(TTreeListRows& rows, int32_t slot);
    // The rows from `first` on know their place again.
    static void renumberFrom(TTreeListRows& rows, size_t first);
    // Ends the look under way at the level.
    static void endLook(TTreeListLevel& level);

    TViewCore& view_;
    TTreeListObserver& observer_;
    TTreeListLevel top_;
    TConfigPtr settings_;
    bool classesStyle_ = false; // the view's style at the last sync: the swatches follow it
    TTreeListColumn sortColumn_ = TTreeListColumn::diskSize;
    bool descending_ = true;
    uint64_t seenChanges_ = 0;
    bool synced_ = false;
    size_t largeLevelRows_ = 2000;
    size_t sliceChildren_ = 20000;
    int64_t scanningBudgetUs_ = 2000;
    int64_t idleBudgetUs_ = 16000;
    // Of the sync under way: whether it is forced, the view's change count, when it started,
    // its budget for slices.
    bool forced_ = false;
    uint64_t syncChanges_ = 0;
    int64_t syncStartUs_ = 0;
    int64_t sliceBudgetUs_ = 0;
    // A large level's look is under way or wants to start: a later sync goes on with it.
    bool deferred_ = false;
};

} // namespace voluscope
