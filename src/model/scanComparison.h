// A scan held against an earlier one: the two trees matched by path relative to their
// roots, and what changed for each element since (new, grown, shrunk, deleted).
#pragma once

#include "model/deletedSinceNode.h"
#include "model/fileSystemNode.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace voluscope {

enum class TChangeKind : uint8_t { unchanged, added, grown, shrunk, deleted };

// The word of a kind in texts and exports: "unchanged", "new", "grown", "shrunk", "deleted".
std::string_view changeKindWord(TChangeKind kind);

// What changed for one element. Sizes are disk sizes, the sizes a view lays out.
struct TElementChange {
    TChangeKind kind = TChangeKind::unchanged;
    int64_t oldSize = 0; // 0 for a new element
    int64_t newSize = 0; // 0 for a deleted one
    int64_t difference() const { return newSize - oldSize; }
};

// The result of matching a current tree against an earlier one. Nothing of either tree is
// copied: the comparison keeps a table from each matched element of the current tree to its
// earlier counterpart (an element without one is new) and, per current container, the
// earlier elements gone from it. Sizes are read from the nodes when asked, so an element
// of a live tree that grows after the match reads as grown by the new amount. Immutable
// once made: any number of threads may read it while they hold the current tree's read
// lock. An element of a live tree created after the match reads as new; one removed after
// it is not listed as deleted until the trees are matched again.
class TScanComparison {
public:
    // Matches `current` (its tree's read lock held by the caller) against `earlier`, a tree
    // that no thread changes, kept alive by `earlierOwner` as long as the comparison lives.
    // The roots match whatever their names; below them an element matches the earlier one
    // of the same name (bytes exactly) in the matched parent when both are files or both are
    // containers: a folder replaced by a file is the folder deleted and the file new, a
    // renamed element its old name deleted and its new name new. Drive pseudo elements
    // match nothing. Returns null when `cancelled` turns true meanwhile.
    static std::shared_ptr<const TScanComparison> compare(const TFileSystemNode& current,
                                                          const TFileSystemNode& earlier,
                                                          std::shared_ptr<const void> earlierOwner,
                                                          const std::atomic<bool>* cancelled = nullptr);

    // The earlier counterpart of an element of the current tree, or null when it is new
    // (and for pseudo elements).
    const TFileSystemNode* earlierOf(const TFileSystemNode& node) const;
    // What changed for an element of the current tree; pseudo elements are unchanged.
    TElementChange changeOf(const TFileSystemNode& node) const;
    // The earlier elements gone from `container` (of the current tree), by name (bytes);
    // each one's subtree went with it.
    std::span<const TFileSystemNode* const> deletedIn(const TFileSystemNode& container) const;
    // Their disk sizes together.
    int64_t deletedSizeIn(const TFileSystemNode& container) const;
    // The pseudo element that stands for them in a compared view's map (its sizes are
    // theirs together), or null when nothing that takes disk space went from `container`.
    // Views create and release its treemap nodes under the current tree's write lock, and
    // release them before they let the comparison go.
    TDeletedSinceNode* deletedSinceNodeOf(const TFileSystemNode& container) const;

    const TFileSystemNode& currentRoot() const { return *currentRoot_; }
    const TFileSystemNode& earlierRoot() const { return *earlierRoot_; }
    size_t matchedCount() const { return matchedCount_; }
    size_t deletedCount() const { return deletedElements_.size(); }
    // Heap bytes the comparison holds beside the two trees.
    size_t memoryBytes() const;

    // Use compare().
    TScanComparison(const TFileSystemNode& current, const TFileSystemNode& earlier,
                    std::shared_ptr<const void> earlierOwner, size_t capacity);

private:
    struct Slot {
        const TFileSystemNode* current = nullptr;
        const TFileSystemNode* earlier = nullptr;
    };
    struct DeletedRun;
    size_t slotOf(const TFileSystemNode* node) const;
    // The run of `container`, or null (also for a reused node's memory).
    const DeletedRun* runOf(const TFileSystemNode& container) const;
    void makeDeletedSinceNodes();
    void insert(const TFileSystemNode* current, const TFileSystemNode* earlier);
    bool match(const std::atomic<bool>* cancelled);

    const TFileSystemNode* currentRoot_;
    const TFileSystemNode* earlierRoot_;
    std::shared_ptr<const void> earlierOwner_;
    // Open addressing with linear probing, sized once for every element of the current tree.
    std::vector<Slot> slots_;
    size_t matchedCount_ = 0;
    // The earlier elements gone, those of one container side by side, and where each
    // container's run lies, sorted by container.
    struct DeletedRun {
        const TFileSystemNode* container = nullptr;
        uint32_t begin = 0;
        uint32_t end = 0;
        TDeletedSinceNode* pseudo = nullptr; // owned by deletedSinceNodes_
    };
    std::vector<const TFileSystemNode*> deletedElements_;
    std::vector<DeletedRun> deletedRuns_;
    std::vector<TDeletedSinceNodePtr> deletedSinceNodes_;
};

// One line of a change list: an element of the current tree that is new or changed size,
// or an earlier element deleted since.
struct TChangeEntry {
    std::string path;                         // full path in the current tree (where it was, if deleted)
    const TFileSystemNode* current = nullptr; // null when deleted
    const TFileSystemNode* earlier = nullptr; // null when new
    TElementChange change;
    bool isFolder() const { return (current ? current : earlier)->isContainer(); }
};

// The changes at and below `from` (an element of the current tree; read lock held), largest
// difference first (ties by path): every new element (a new folder as one entry), every file
// whose disk size changed, and every deleted element (a deleted folder as one entry).
// Folders that are neither new nor deleted are not listed: their changes are.
std::vector<TChangeEntry> listChanges(const TScanComparison& comparison, const TFileSystemNode& from);

} // namespace voluscope
