// What fills a view's focus, as the Types and Largest files panels and their exports show
// it: the file-type table (see fileTypes.h) and the files that stand first by size, by
// disk size, by newest and by oldest modification, from one walk over the files the view
// shows below the focus (so a filter counts).
#pragma once

#include "treemap/fileTypes.h"
#include "treemap/fileWalk.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace voluscope {

class TTreeMapNode;
class TFileSystemNode;

enum class TLargestOrder : uint8_t { size, diskSize, newest, oldest };
inline constexpr size_t kLargestOrderCount = 4;
inline constexpr size_t kLargestFileCount = 100;

struct TListedFile {
    std::string path; // relative to the focus, "/" between the names
    int64_t size = 0;
    int64_t diskSize = 0;
    uint64_t modified = 0;                    // FILETIME of the last write; 0 for none
    const TTreeMapNode* node = nullptr;       // identity only: compare, read only while it stands
    const TFileSystemNode* element = nullptr; // identity only

    bool operator==(const TListedFile&) const = default;
};

// The first `limit` files in each of the four orders. Files without a modification time
// take no place among the newest and the oldest. Equal values go by path.
class TLargestFilesCounter {
public:
    explicit TLargestFilesCounter(size_t limit = kLargestFileCount) : limit_(limit) {}
    // Counts one file whose folder is `folderPath` below the focus (see TFileWalk); read
    // lock held.
    void add(const TTreeMapNode& file, const std::string& folderPath);
    // The files in `order`, first first.
    std::vector<TListedFile> list(TLargestOrder order) const;

private:
    // Whether `a` stands before `b` in `order`.
    static bool before(TLargestOrder order, const TListedFile& a, const TListedFile& b);
    // Heaps whose top is the last of those kept.
    std::array<std::vector<TListedFile>, kLargestOrderCount> kept_;
    size_t limit_;
};

struct TFocusSummary {
    TFileTypeTable types;
    std::array<std::vector<TListedFile>, kLargestOrderCount> largest;

    const std::vector<TListedFile>& files(TLargestOrder order) const {
        return largest[static_cast<size_t>(order)];
    }
    bool operator==(const TFocusSummary&) const = default;
};

// One walk in slices (see TFileWalk): step() under the read lock, resume() after the lock
// was let go and taken again, result() at the end.
class TFocusSummaryWalk {
public:
    // Read lock held. `classes` are the settings' file classes.
    TFocusSummaryWalk(const TTreeMapNode& focus, const std::vector<TFileGroup>& classes,
                      size_t limit = kLargestFileCount);
    // Read lock held; true when the walk is over.
    bool step(size_t budget);
    void resume(bool treeChanged) { walk_.resume(treeChanged); }
    size_t visited() const { return walk_.visited(); }
    TFocusSummary result() const;

private:
    TFileWalk walk_;
    TFileTypeCounter types_;
    TLargestFilesCounter largest_;
    int64_t focusDiskSize_;
};

// The whole summary in one go (read lock held): what the exports use.
TFocusSummary summarizeFocus(const TTreeMapNode& focus, const std::vector<TFileGroup>& classes,
                             size_t limit = kLargestFileCount);

} // namespace voluscope
