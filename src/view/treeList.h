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

#include <cstdint>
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
    int32_t livePos = 0; // the row's place among its treemap siblings at the last look
    TTreeListKind kind = TTreeListKind::file;
    uint8_t tags = 0;
    int64_t sizeChange = 0; // disk bytes gained since the earlier scan (lost: negative)
    // 0 without a comparison, else 1 + the TChangeKind (model/scanComparison.h).
    uint8_t changeKind = 0;
    bool changed = false; // values changed since the observer last heard of the row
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

// The rows of one expanded element (or of the focus, at the top).
struct TTreeListLevel {
    TTreeListLevel* parent = nullptr; // null at the top
    int32_t ownerRow = -1;            // the row in `parent` whose children these are
    TTreeMapNode* owner = nullptr;    // identity of the element whose children these are
    int64_t ownerDiskSize = 0;        // what the share column divides by
    std::vector<TTreeListRow> rows;   // in the list's sort order
    // The treemap's child order at the last look, and the row of each, so that a level whose
    // children did not come or go is checked in one pass without any lookup.
    std::vector<TTreeMapNode*> liveOrder;
    std::vector<int32_t> liveRow;
    // When the level was last brought in step (steady clock, milliseconds); a large level is
    // looked at less often than every tick (see TTreeList::setLargeLevel).
    int64_t gatheredAtMs = 0;
};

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
    // call and no large level waits, unless `force`. A large level (see setLargeLevel) is
    // brought in step at most once per its interval, with the levels below it, unless
    // `force`. True when the observer heard of a change.
    bool sync(bool force = false);

    // Levels of at least `rows` rows are looked at no more often than every `intervalMs`:
    // looking costs time in proportion to the rows, and a folder of 100,000 files filling
    // during a scan would otherwise take most of every repaint tick and hold the tree's read
    // lock against the scan. 20,000 rows and 500 ms unless set.
    void setLargeLevel(size_t rows, int64_t intervalMs) {
        largeLevelRows_ = rows;
        largeLevelIntervalMs_ = intervalMs;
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
    // Gathering (read lock held).
    void gatherLevel(TTreeListLevel& level, TTreeMapNode* owner, std::vector<TLevelPlan>& plans);
    // Applying (no lock).
    // True when the observer heard of a change.
    bool applyPlan(TLevelPlan& plan);
    void insertSorted(TTreeListLevel& level, std::vector<TTreeListRow> added);
    // Puts the rows in the sort order; true when they were not in it.
    bool reorder(TTreeListLevel& level);
    // The same when the rows before `split` and those from it are each in the sort order:
    // one merge instead of a sort.
    void mergeSorted(TTreeListLevel& level, size_t split);
    // Whether the gathering looks at `level` in this sync (see setLargeLevel).
    bool looksAt(TTreeListLevel& level);
    // The list's order: the sort column's value (descending or not), then the name, then the
    // element, so that equal values keep one order.
    bool rowBefore(const TTreeListRow& a, const TTreeListRow& b) const;
    int64_t sortKey(const TTreeListRow& row) const;
    // The rows' indices in the list's order.
    std::vector<int32_t> sortedOrder(const std::vector<TTreeListRow>& rows) const;
    static void renumberChildLevels(TTreeListLevel& level);
    static void rebuildLiveRows(TTreeListLevel& level);

    TViewCore& view_;
    TTreeListObserver& observer_;
    TTreeListLevel top_;
    TConfigPtr settings_;
    bool classesStyle_ = false; // the view's style at the last sync: the swatches follow it
    TTreeListColumn sortColumn_ = TTreeListColumn::diskSize;
    bool descending_ = true;
    uint64_t seenChanges_ = 0;
    bool synced_ = false;
    size_t largeLevelRows_ = 20000;
    int64_t largeLevelIntervalMs_ = 500;
    // Of the sync under way: whether it is forced, and when it started.
    bool forced_ = false;
    int64_t syncStartMs_ = 0;
    // A large level was passed over and waits for a later sync.
    bool deferred_ = false;
};

} // namespace voluscope
