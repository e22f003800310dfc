// The summary of a focus: types and the first files in four orders.
#include "treemap/focusSummary.h"

#include "model/fileSystemNode.h"
#include "treemap/treeMapNode.h"

#include <algorithm>
#include <limits>

namespace voluscope {

namespace {

// The value a file is ordered by; larger stands first (oldest is the negated time).
int64_t keyOf(TLargestOrder order, const TListedFile& file) {
    switch (order) {
    case TLargestOrder::size:
        return file.size;
    case TLargestOrder::diskSize:
        return file.diskSize;
    case TLargestOrder::newest:
        return static_cast<int64_t>(file.modified); // FILETIME values stay below 2^63
    case TLargestOrder::oldest:
        // The smallest time gets the largest key. A time of 0 would beat every real one here,
        // which is why add() leaves such files out.
        return -static_cast<int64_t>(file.modified);
    }
    return 0;
}

} // namespace

bool TLargestFilesCounter::before(TLargestOrder order, const TListedFile& a, const TListedFile& b) {
    const int64_t keyA = keyOf(order, a);
    const int64_t keyB = keyOf(order, b);
    if (keyA != keyB) {
        return keyA > keyB;
    }
    // The path breaks ties, so which of several equal files are kept does not depend on the order
    // in which the walk meets them.
    return a.path < b.path;
}

// Offers the file to each order's list. A list is a heap of at most limit_ files whose front is
// the one standing last, so a single comparison shows whether a newcomer gets in.
void TLargestFilesCounter::add(const TTreeMapNode& file, const std::string& folderPath) {
    // With a limit of 0 the empty lists would count as full, and front() would be called on them.
    if (limit_ == 0) {
        return;
    }
    TListedFile candidate;
    candidate.size = file.getSize();
    candidate.diskSize = file.getDiskSize();
    candidate.modified = file.getNode() ? file.getNode()->getLastWriteTime() : 0;
    candidate.node = &file;
    candidate.element = file.getNode();
    bool hasPath = false;
    for (size_t index = 0; index < kLargestOrderCount; ++index) {
        const auto order = static_cast<TLargestOrder>(index);
        if ((order == TLargestOrder::newest || order == TLargestOrder::oldest) && candidate.modified == 0) {
            continue;
        }
        std::vector<TListedFile>& kept = kept_[index];
        // The standard heap puts the greatest element in front; with "stands before" as its
        // less-than, that is the last file kept. With a limit of 3 and sizes 9, 7 and 5, the front
        // is 5, and a file of size 6 replaces it.
        const auto isAfter = [order](const TListedFile& a, const TListedFile& b) {
            return before(order, a, b);
        };
        if (kept.size() == limit_) {
            // Most files fall behind the last one kept on their value alone: no path is made.
            if (keyOf(order, candidate) < keyOf(order, kept.front())) {
                continue;
            }
        }
        // The path is made at most once per file and then serves the remaining orders.
        if (!hasPath) {
            candidate.path = folderPath;
            candidate.path += file.getName();
            hasPath = true;
        }
        if (kept.size() == limit_) {
            if (!before(order, candidate, kept.front())) {
                continue;
            }
            // Moves the front to the back, where the candidate overwrites it; push_heap below then
            // restores the heap.
            std::pop_heap(kept.begin(), kept.end(), isAfter);
            kept.back() = candidate;
        } else {
            kept.push_back(candidate);
        }
        std::push_heap(kept.begin(), kept.end(), isAfter);
    }
}

std::vector<TListedFile> TLargestFilesCounter::list(TLargestOrder order) const {
    // Sorts a copy, because a heap is not in list order and kept_ must remain a heap for later
    // additions.
    std::vector<TListedFile> files = kept_[static_cast<size_t>(order)];
    std::sort(files.begin(), files.end(),
              [order](const TListedFile& a, const TListedFile& b) { return before(order, a, b); });
    return files;
}

// The disk size of the focus is read once, at the start, so the shares refer to that moment even
// if the tree changes between slices.
TFocusSummaryWalk::TFocusSummaryWalk(const TTreeMapNode& focus, const std::vector<TFileGroup>& classes,
                                     size_t limit)
    : walk_(focus), types_(classes), largest_(limit), focusDiskSize_(focus.getDiskSize()) {}

bool TFocusSummaryWalk::step(size_t budget) {
    return walk_.step(budget, [this](const TTreeMapNode& file, const std::string& folderPath) {
        const int64_t size = file.getSize();
        const int64_t diskSize = file.getDiskSize();
        // Types and largest files are fed from the same visit, so both cover the same set of
        // files.
        types_.add(file.getName(), size, diskSize);
        largest_.add(file, folderPath);
    });
}

// Changes nothing in the walk; called before step has returned true, it covers the files visited
// so far.
TFocusSummary TFocusSummaryWalk::result() const {
    TFocusSummary summary;
    summary.types = types_.table(focusDiskSize_);
    for (size_t index = 0; index < kLargestOrderCount; ++index) {
        summary.largest[index] = largest_.list(static_cast<TLargestOrder>(index));
    }
    return summary;
}

TFocusSummary summarizeFocus(const TTreeMapNode& focus, const std::vector<TFileGroup>& classes,
                             size_t limit) {
    TFocusSummaryWalk walk(focus, classes, limit);
    // With the largest possible budget the first step normally finishes the walk, so the loop
    // needs no body.
    while (!walk.step(std::numeric_limits<size_t>::max())) {
    }
    return walk.result();
}

} // namespace voluscope
