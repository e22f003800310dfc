// Matching a tree against an earlier one, folder by folder, and the change list.
#include "model/scanComparison.h"

#include <algorithm>

namespace voluscope {

namespace {

using NodeList = std::vector<const TFileSystemNode*>;

// The children of `node` that are elements of the tree (no drive pseudo elements).
void gatherChildren(const TFileSystemNode& node, NodeList& into) {
    // The caller's list is reused from folder to folder: clearing drops the old entries but keeps
    // the capacity.
    into.clear();
    const int32_t count = node.getChildCount();
    for (int32_t index = 0; index < count; ++index) {
        const TFileSystemNode* child = node.getChild(index);
        if (!child->isPseudo()) {
            into.push_back(child);
        }
    }
}

// The sort order the merge in match relies on: both compare names with the same operator, so equal
// names meet there.
bool byName(const TFileSystemNode* left, const TFileSystemNode* right) {
    return left->getName() < right->getName();
}

// Both files, or both containers: only then is an element the same one as before.
bool sameKind(const TFileSystemNode& left, const TFileSystemNode& right) {
    return left.isFile() == right.isFile();
}

// Walks with its own stack instead of recursing, so a deep tree can't exhaust the call stack.
// Pseudo elements are counted too, which makes the result an upper bound on the elements that can
// be matched.
size_t countElements(const TFileSystemNode& root) {
    size_t count = 0;
    NodeList pending{&root};
    while (!pending.empty()) {
        const TFileSystemNode* node = pending.back();
        pending.pop_back();
        ++count;
        const int32_t children = node->getChildCount();
        for (int32_t index = 0; index < children; ++index) {
            pending.push_back(node->getChild(index));
        }
    }
    return count;
}

// Adds a slash only where the folder doesn't end in one: "/" and "a" give "/a", "/home" and "a"
// give "/home/a".
std::string joinedPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

int64_t magnitude(int64_t value) {
    return value < 0 ? -value : value;
}

} // namespace

std::string_view changeKindWord(TChangeKind kind) {
    switch (kind) {
    case TChangeKind::added:
        return "new";
    case TChangeKind::grown:
        return "grown";
    case TChangeKind::shrunk:
        return "shrunk";
    case TChangeKind::deleted:
        return "deleted";
    default:
        return "unchanged";
    }
}

TScanComparison::TScanComparison(const TFileSystemNode& current, const TFileSystemNode& earlier,
                                 std::shared_ptr<const void> earlierOwner, size_t capacity)
    : currentRoot_(&current), earlierRoot_(&earlier), earlierOwner_(std::move(earlierOwner)),
      slots_(capacity) {}

std::shared_ptr<const TScanComparison> TScanComparison::compare(const TFileSystemNode& current,
                                                                const TFileSystemNode& earlier,
                                                                std::shared_ptr<const void> earlierOwner,
                                                                const std::atomic<bool>* cancelled) {
    // Every matched element is an element of the current tree: one slot each and 60% more,
    // so that a probe for a new element (not in the table) ends after a few steps.
    const size_t elements = countElements(current);
    // 1000 elements get 1000 + 600 + 8 = 1608 slots, a single one gets 9. The table must never
    // fill up, since the probe loops in insert and earlierOf count on meeting an empty slot.
    const size_t capacity = elements + elements * 3 / 5 + 8;
    auto comparison = std::make_shared<TScanComparison>(current, earlier, std::move(earlierOwner), capacity);
    if (!comparison->match(cancelled)) {
        return nullptr;
    }
    return comparison;
}

// The slot where probing for a node starts. The shift drops address bits that are zero because
// node blocks are aligned to 8 bytes. Taking the top 64 bits of hash times table size gives a
// value below the size without a division: a hash of 2^63 in 1608 slots gives 804.
size_t TScanComparison::slotOf(const TFileSystemNode* node) const {
    // Fibonacci hashing of the address, then the high bits scaled onto the table.
    const uint64_t hash =
        (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(node)) >> 3) * 0x9E3779B97F4A7C15ULL;
    __extension__ using Wide = unsigned __int128;
    return static_cast<size_t>((static_cast<Wide>(hash) * slots_.size()) >> 64);
}

// Linear probing that wraps at the table's end. A node already present has its counterpart
// replaced and isn't counted again.
void TScanComparison::insert(const TFileSystemNode* current, const TFileSystemNode* earlier) {
    size_t slot = slotOf(current);
    while (slots_[slot].current && slots_[slot].current != current) {
        slot = slot + 1 == slots_.size() ? 0 : slot + 1;
    }
    if (!slots_[slot].current) {
        ++matchedCount_;
    }
    slots_[slot] = Slot{current, earlier};
}

bool TScanComparison::match(const std::atomic<bool>* cancelled) {
    // The roots are paired whatever their names or kinds, so trees scanned at different paths can
    // be compared; earlierOf exempts the root from its check for the same reason.
    insert(currentRoot_, earlierRoot_);
    std::vector<Slot> pending{Slot{currentRoot_, earlierRoot_}};
    NodeList now;
    NodeList before;
    size_t folders = 0;
    const auto pair = [&](const TFileSystemNode* current, const TFileSystemNode* earlier) {
        if (!sameKind(*current, *earlier)) {
            // A file that became a folder, or the reverse, counts as two elements: the earlier one
            // is deleted, and the current one, left out of the table, is reported as added.
            deletedElements_.push_back(earlier);
            return;
        }
        insert(current, earlier);
        // One side with children is enough: a folder that is empty now may have held elements
        // before, and they must be recorded as deleted.
        if (current->getChildCount() > 0 || earlier->getChildCount() > 0) {
            pending.push_back(Slot{current, earlier});
        }
    };
    while (!pending.empty()) {
        // The flag is read once per 1024 folders to keep the loop cheap. Relaxed order suffices
        // because the flag only stops the work and hands over no data.
        if (cancelled && (++folders & 1023) == 0 && cancelled->load(std::memory_order_relaxed)) {
            return false;
        }
        const Slot folder = pending.back();
        pending.pop_back();
        gatherChildren(*folder.current, now);
        gatherChildren(*folder.earlier, before);
        // Everything deleted from this folder lands in one unbroken range from here on, because
        // pair only queues subfolders and their children are handled in later rounds.
        const size_t runBegin = deletedElements_.size();
        // Two scans of one folder mostly list its entries in the same order: pair them as
        // they stand, and sort only what is left after the first difference.
        size_t same = 0;
        // With a, b, d now and a, b, c, d before, this pairs a and b; the merge below then finds c
        // deleted and pairs d.
        while (same < now.size() && same < before.size() && now[same]->getName() == before[same]->getName()) {
            pair(now[same], before[same]);
            ++same;
        }
        if (same < now.size() || same < before.size()) {
            std::sort(now.begin() + static_cast<ptrdiff_t>(same), now.end(), byName);
            std::sort(before.begin() + static_cast<ptrdiff_t>(same), before.end(), byName);
            size_t n = same;
            size_t b = same;
            while (n < now.size() && b < before.size()) {
                const std::string_view nowName = now[n]->getName();
                const std::string_view beforeName = before[b]->getName();
                if (nowName == beforeName) {
                    pair(now[n++], before[b++]);
                } else if (nowName < beforeName) {
                    ++n; // new
                } else {
                    deletedElements_.push_back(before[b++]);
                }
            }
            // Earlier elements left when the current ones run out are all gone. Current ones left
            // over need no record: being absent from the table marks them as new.
            deletedElements_.insert(deletedElements_.end(), before.begin() + static_cast<ptrdiff_t>(b),
                                    before.end());
        }
        if (deletedElements_.size() > runBegin) {
            // Elements whose kind changed may have been added in scan order, ahead of those from
            // the merge, so the run is sorted as a whole.
            std::sort(deletedElements_.begin() + static_cast<ptrdiff_t>(runBegin), deletedElements_.end(),
                      byName);
            // Runs keep indexes, not pointers, because the element list still grows and may move
            // its memory.
            deletedRuns_.push_back(DeletedRun{folder.current, static_cast<uint32_t>(runBegin),
                                              static_cast<uint32_t>(deletedElements_.size())});
        }
    }
    // runOf finds a folder's run by binary search over the container addresses.
    std::sort(deletedRuns_.begin(), deletedRuns_.end(), [](const DeletedRun& left, const DeletedRun& right) {
        return left.container < right.container;
    });
    deletedElements_.shrink_to_fit();
    deletedRuns_.shrink_to_fit();
    makeDeletedSinceNodes();
    return true;
}

void TScanComparison::makeDeletedSinceNodes() {
    deletedSinceNodes_.reserve(deletedRuns_.size());
    for (DeletedRun& run : deletedRuns_) {
        int64_t size = 0;
        int64_t diskSize = 0;
        for (uint32_t index = run.begin; index < run.end; ++index) {
            size += deletedElements_[index]->getSize();
            diskSize += deletedElements_[index]->getDiskSize();
        }
        // Such a run gets no node, yet deletedIn still lists its elements.
        if (diskSize <= 0) {
            continue; // nothing for a map to show
        }
        // The node only reads its container; views reach the container through it as they
        // reach any element's parent.
        deletedSinceNodes_.push_back(TDeletedSinceNode::create(const_cast<TFileSystemNode&>(*run.container),
                                                               size, diskSize, run.end - run.begin));
        run.pseudo = deletedSinceNodes_.back().get();
    }
}

// Follows the same probe sequence as insert. Entries are never removed, so the first empty slot
// proves that the node has no counterpart.
const TFileSystemNode* TScanComparison::earlierOf(const TFileSystemNode& node) const {
    for (size_t slot = slotOf(&node); slots_[slot].current; slot = slot + 1 == slots_.size() ? 0 : slot + 1) {
        if (slots_[slot].current != &node) {
            continue;
        }
        const TFileSystemNode* earlier = slots_[slot].earlier;
        // In a live tree a node removed after the match may have left its memory to a new
        // one: the counterpart holds only while the name and the kind still agree.
        if (&node != currentRoot_ && (earlier->getName() != node.getName() || !sameKind(*earlier, node))) {
            return nullptr;
        }
        return earlier;
    }
    return nullptr;
}

TElementChange TScanComparison::changeOf(const TFileSystemNode& node) const {
    TElementChange change;
    // Changes are measured in disk size: a file growing from 100 to 200 bytes within the same
    // allocated 4096 is unchanged.
    change.newSize = node.getDiskSize();
    // Pseudo elements are never matched, so without this case they would be reported as added.
    if (node.isPseudo()) {
        change.oldSize = change.newSize;
        return change;
    }
    const TFileSystemNode* earlier = earlierOf(node);
    if (!earlier) {
        change.kind = TChangeKind::added;
        return change;
    }
    change.oldSize = earlier->getDiskSize();
    change.kind = change.newSize > change.oldSize   ? TChangeKind::grown
                  : change.newSize < change.oldSize ? TChangeKind::shrunk
                                                    : TChangeKind::unchanged;
    return change;
}

const TScanComparison::DeletedRun* TScanComparison::runOf(const TFileSystemNode& container) const {
    const auto found = std::lower_bound(
        deletedRuns_.begin(), deletedRuns_.end(), &container,
        [](const DeletedRun& run, const TFileSystemNode* key) { return run.container < key; });
    // lower_bound yields the first run not below the key, which may belong to another folder.
    if (found == deletedRuns_.end() || found->container != &container) {
        return nullptr;
    }
    // The same check as earlierOf: a reused node's memory is not the folder of before.
    if (earlierOf(container) != deletedElements_[found->begin]->getParent()) {
        return nullptr;
    }
    return &*found;
}

// The elements deleted directly from the folder, in name order; a deleted folder stands for its
// whole subtree. The span points into this comparison's own list and must not outlive it.
std::span<const TFileSystemNode* const> TScanComparison::deletedIn(const TFileSystemNode& container) const {
    const DeletedRun* run = runOf(container);
    if (!run) {
        return {};
    }
    return {deletedElements_.data() + run->begin, run->end - run->begin};
}

TDeletedSinceNode* TScanComparison::deletedSinceNodeOf(const TFileSystemNode& container) const {
    const DeletedRun* run = runOf(container);
    return run ? run->pseudo : nullptr;
}

int64_t TScanComparison::deletedSizeIn(const TFileSystemNode& container) const {
    int64_t total = 0;
    for (const TFileSystemNode* element : deletedIn(container)) {
        total += element->getDiskSize();
    }
    return total;
}

// Counts capacities where memory is reserved beyond use. The earlier tree, which the comparison
// also refers to, is not included.
size_t TScanComparison::memoryBytes() const {
    return sizeof(*this) + slots_.capacity() * sizeof(Slot) +
           deletedElements_.capacity() * sizeof(const TFileSystemNode*) +
           deletedRuns_.capacity() * sizeof(DeletedRun) +
           deletedSinceNodes_.capacity() * sizeof(TDeletedSinceNodePtr) +
           deletedSinceNodes_.size() * (sizeof(TDeletedSinceNode) + 32); // with their names
}

std::vector<TChangeEntry> listChanges(const TScanComparison& comparison, const TFileSystemNode& from) {
    std::vector<TChangeEntry> entries;
    if (from.isPseudo()) {
        return entries;
    }
    const TFileSystemNode* fromEarlier = comparison.earlierOf(from);
    // With no counterpart, the element is new as a whole: one entry stands for it and everything
    // below it.
    if (!fromEarlier) {
        entries.push_back(TChangeEntry{from.getFullPath(), &from, nullptr, comparison.changeOf(from)});
        return entries;
    }
    if (from.isFile()) {
        const TElementChange change = comparison.changeOf(from);
        if (change.difference() != 0) {
            entries.push_back(TChangeEntry{from.getFullPath(), &from, fromEarlier, change});
        }
        return entries;
    }
    NodeList pending{&from};
    while (!pending.empty()) {
        const TFileSystemNode* folder = pending.back();
        pending.pop_back();
        // Built once per folder; the entries below only append their name instead of walking up
        // the parents again.
        const std::string folderPath = folder->getFullPath();
        for (const TFileSystemNode* gone : comparison.deletedIn(*folder)) {
            TElementChange change;
            // The one place that gives this kind: changeOf is asked about current elements only
            // and can't return it.
            change.kind = TChangeKind::deleted;
            change.oldSize = gone->getDiskSize();
            entries.push_back(TChangeEntry{joinedPath(folderPath, gone->getName()), nullptr, gone, change});
        }
        const int32_t count = folder->getChildCount();
        for (int32_t index = 0; index < count; ++index) {
            const TFileSystemNode* child = folder->getChild(index);
            if (child->isPseudo()) {
                continue;
            }
            const TFileSystemNode* earlier = comparison.earlierOf(*child);
            // A folder present in both scans gets no entry itself, because its change is made up
            // of the entries found below it. A new folder isn't entered and becomes a single
            // entry.
            if (!child->isFile() && earlier) {
                pending.push_back(child);
                continue;
            }
            const TElementChange change = comparison.changeOf(*child);
            // A new element is listed even when it takes no disk space; a matched file only when
            // its disk size differs.
            if (!earlier || change.difference() != 0) {
                entries.push_back(
                    TChangeEntry{joinedPath(folderPath, child->getName()), child, earlier, change});
            }
        }
    }
    // Largest change first, whichever its direction: 500 bytes deleted come before 300 bytes
    // grown. Equal amounts are ordered by path, so the list doesn't depend on the order of the
    // walk.
    std::sort(entries.begin(), entries.end(), [](const TChangeEntry& left, const TChangeEntry& right) {
        const int64_t leftSize = magnitude(left.change.difference());
        const int64_t rightSize = magnitude(right.change.difference());
        return leftSize != rightSize ? leftSize > rightSize : left.path < right.path;
    });
    return entries;
}

} // namespace voluscope
